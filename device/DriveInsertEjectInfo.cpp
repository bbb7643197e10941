#include "device/DriveInsertEjectInfo.h"

#include "platform/DeviceNaming.h"
#include "device/GlobalApp.h"

DriveInsertEjectInfo &DriveInsertEjectInfo::Instance()
{
    static DriveInsertEjectInfo *notifier = new DriveInsertEjectInfo;
    return *notifier;
}

void DriveInsertEjectInfo::OnDiskChanged(const QString &bsdName)
{
    if (bsdName.contains(QLatin1String("null")) || !DeviceNaming::IsSafeDeviceName(bsdName))
        return;
    GlobalApp &app = GlobalApp::Instance();
    if (app.ScanRunning || app.ImagingInProgress) {
        // Held back; the windows reload once the task is over.
        app.DriveRefreshPending = true;
        return;
    }
    emit OnDriveRefresh();
}
