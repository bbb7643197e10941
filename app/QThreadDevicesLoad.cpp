/*
 * Passes the end of a device reload on as a signal.
 */
#include "app/QThreadDevicesLoad.h"

QThreadDevicesLoad::QThreadDevicesLoad(QObject *parent)
    : DeviceReloadThread(parent)
{
}

void QThreadDevicesLoad::OnDriveLoad()
{
}

void QThreadDevicesLoad::ReloadEnded()
{
    emit OnLoadingDevices();
}
