/*
 * Announces a reload's start and end through its own signals.
 */
#include "app/QThreadReLoad.h"

QThreadReLoad::QThreadReLoad(QObject *parent)
    : DeviceReloadThread(parent)
{
}

void QThreadReLoad::ReloadStarting()
{
    emit OnRefreshingList();
}

void QThreadReLoad::ReloadEnded()
{
    emit OnReLoading();
}
