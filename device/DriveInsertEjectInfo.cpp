#include "device/DriveInsertEjectInfo.h"

#include "platform/DeviceNaming.h"

std::atomic<bool> DriveInsertEjectInfo::ScanRunning{false};
std::atomic<bool> DriveInsertEjectInfo::ImagingInProgress{false};
std::atomic<bool> DriveInsertEjectInfo::RefreshPending{false};

DriveInsertEjectInfo &DriveInsertEjectInfo::Instance()
{
    static DriveInsertEjectInfo *notifier = new DriveInsertEjectInfo;
    return *notifier;
}

void DriveInsertEjectInfo::OnDiskChanged(const QString &bsdName)
{
    if (bsdName.contains(QLatin1String("null")) || !DeviceNaming::IsSafeDeviceName(bsdName))
        return;
    if (ScanRunning || ImagingInProgress) {
        // Held back; the windows reload once the task is over. The task may
        // have ended meanwhile, without seeing this notice.
        RefreshPending = true;
        ReleaseHeldNotice();
        return;
    }
    emit OnDriveRefresh();
}

void DriveInsertEjectInfo::ReleaseHeldNotice()
{
    if (ScanRunning || ImagingInProgress)
        return;
    // Whoever takes the flag sends the one notice.
    if (RefreshPending.exchange(false))
        emit OnDriveRefresh();
}
