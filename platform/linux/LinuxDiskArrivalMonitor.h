#pragma once

#include "platform/DiskArrivalMonitor.h"

#include <atomic>

// Whole-disk arrivals and removals from a libudev monitor: the udev daemon's
// events where one runs, the kernel's own events otherwise. Attaching an image
// to a loop device, detaching it, and changing the medium of a card reader or
// optical drive arrive as change events and are reported too. Only disks a
// load lists (or listed until the event) are reported: a change of an idle
// loop device, an empty slot or a device the sysfs read does not hold
// changes no list.
class LinuxDiskArrivalMonitor : public DiskArrivalMonitor
{
public:
    explicit LinuxDiskArrivalMonitor(const QString &sysfsRoot = QStringLiteral("/sys"));
    ~LinuxDiskArrivalMonitor() override;

    bool Run(const Notice &notice) override;
    void Stop() override;

    // Whether a running Run() has reported the disks present and waits for
    // the system's events (until it returns): a disk attached or detached
    // from then on is reported, and every notice is of such a change.
    bool Listening() const { return m_listening; }

private:
    bool Watch(const Notice &notice);

    QString m_sysfsRoot;
    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_listening{false};
};
