#include "device/DriveInsertEjectInfo.h"

#include "device/DeviceNaming.h"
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
        // Held back; the windows reload once the task is over. The task may
        // have ended meanwhile, without seeing this notice.
        app.DriveRefreshPending = true;
        ReleaseHeldNotice(app);
        return;
    }
    emit OnDriveRefresh();
}

void DriveInsertEjectInfo::ReleaseHeldNotice(GlobalApp &app)
{
    if (app.ScanRunning || app.ImagingInProgress)
        return;
    // Whoever takes the flag sends the one notice.
    if (app.DriveRefreshPending.exchange(false))
        emit OnDriveRefresh();
}
