#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <atomic>

// What a scan has found so far, and the clock of the scan that runs. The
// workers count into it, the windows read it; GlobalApp names the same
// counters (FoundBytes, FoundFileCount, ..., ScanClock).
struct ScanCounters
{
    std::atomic<quint64> FoundBytes{0};
    std::atomic<quint32> FoundFileCount{0};    // also: FoundFiles
    std::atomic<quint32> FoundFolderCount{0};  // also: FoundFolders
    std::atomic<quint32> FoundEntryCount{0};   // also: FoundEntries
    std::atomic<quint32> NextRawFolderId{0};   // also: NextFolderId
    std::atomic<quint32> PreviewCountdown{0};
    // Started when a scan starts (by the window, and again by the raw scan's
    // filing); the time texts of the progress read it. Also: SweepClock.
    QElapsedTimer ScanClock;

    // The counters back at zero; the clock is left as it is.
    void Reset();
};
