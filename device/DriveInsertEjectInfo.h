#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// The one notifier of disk arrivals and removals. Lives on the GUI thread;
// the watch thread only emits through it, so connected slots of GUI objects
// run queued on the GUI thread.
class DriveInsertEjectInfo : public QObject
{
    Q_OBJECT

public:
    static DriveInsertEjectInfo &Instance();

    // A disk appeared, disappeared or changed its medium. Ignored for names
    // that are no device names; held back while a scan or an image creation
    // runs (RefreshPending is set instead); otherwise OnDriveRefresh() is
    // emitted.
    void OnDiskChanged(const QString &bsdName);
    // A scan or an image creation has ended and its flag is cleared: a
    // notice held back meanwhile is sent now, once neither runs any more.
    void ReleaseHeldNotice();

    // What holds notices back, and the note that one was held. GlobalApp
    // names them ScanRunning, ImagingInProgress and DriveRefreshPending.
    static std::atomic<bool> ScanRunning;
    static std::atomic<bool> ImagingInProgress;
    static std::atomic<bool> RefreshPending;

signals:
    void OnDriveRefresh();

private:
    DriveInsertEjectInfo() = default;
};
