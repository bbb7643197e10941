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
        // Held back; the windows reload once the task is over.
        RefreshPending = true;
        return;
    }
    emit OnDriveRefresh();
}
