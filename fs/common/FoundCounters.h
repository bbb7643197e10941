#pragma once

#include <QtGlobal>

#include <atomic>

// The found totals of one scan, as a scan session (or a test) owns them.
struct FoundTotals
{
    std::atomic<quint64> Bytes{0};
    std::atomic<quint32> Files{0};
    std::atomic<quint32> Folders{0};
    std::atomic<quint32> Entries{0};
};

// Where a reader counts what it finds: the scan's live totals, which the
// window reads while the scan runs. Not owned.
struct FoundCounters
{
    std::atomic<quint64> *Bytes = nullptr;
    std::atomic<quint32> *Files = nullptr;
    std::atomic<quint32> *Folders = nullptr;
    std::atomic<quint32> *Entries = nullptr;

    static FoundCounters Of(FoundTotals &totals)
    {
        return {&totals.Bytes, &totals.Files, &totals.Folders, &totals.Entries};
    }
    bool IsBound() const { return Bytes && Files && Folders && Entries; }
};
