#pragma once

#include "app/DeviceReloadThread.h"

// The resume window's second loader: OnRefreshingList() when the reload
// starts, OnReLoading() when the fresh list is in place.
class QThreadReLoad : public DeviceReloadThread
{
    Q_OBJECT

public:
    explicit QThreadReLoad(QObject *parent = nullptr);

signals:
    void OnReLoading();
    void OnRefreshingList();

protected:
    void ReloadStarting() override;
    void ReloadEnded() override;
};
