#pragma once

#include "app/DeviceReloadThread.h"

// The start-up dialog's loader: rebuilds the device list after each disk
// notice and then emits OnLoadingDevices() on the GUI thread.
class QThreadDevicesLoad : public DeviceReloadThread
{
    Q_OBJECT

public:
    explicit QThreadDevicesLoad(QObject *parent = nullptr);

signals:
    void OnLoadingDevices();

public slots:
    void OnDriveLoad();

protected:
    void ReloadEnded() override;
};
