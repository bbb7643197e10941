#pragma once

#include "app/DeviceReloadThread.h"

// A window's own device-list loader: OnRefreshing() when the reload starts,
// OnLoading() when the fresh list is in place.
class QThreadLoad : public DeviceReloadThread
{
    Q_OBJECT

public:
    explicit QThreadLoad(QObject *parent = nullptr);

signals:
    void OnLoading();
    void OnRefreshing();

protected:
    void ReloadStarting() override;
    void ReloadEnded() override;
};
