#pragma once

#include <QString>

#include <functional>

// Reports whole media that appear or disappear.
class DiskArrivalMonitor
{
public:
    // What a notice tells of its medium: there as the watch began, or
    // attached, removed or changed since (attached anew).
    enum class Change { Present, Changed };
    using Notice = std::function<void(const QString &bsdName, Change change)>;

    virtual ~DiskArrivalMonitor() = default;

    // Runs on the calling thread until Stop(): first one notice for every
    // whole medium present (Change::Present), then one per medium that
    // appears, disappears or changes its medium (Change::Changed). Returns
    // false when the monitor could not be set up (after the notices for the
    // media present).
    virtual bool Run(const Notice &notice) = 0;

    // Ends Run() from any thread; Run() returns soon after. A Stop() before
    // Run() makes Run() return at once.
    virtual void Stop() = 0;
};
