/*
 * Turns the start and end of a reload into signals.
 */
#include "app/QThreadLoad.h"

QThreadLoad::QThreadLoad(QObject *parent)
    : DeviceReloadThread(parent)
{
}

void QThreadLoad::ReloadStarting()
{
    emit OnRefreshing();
}

void QThreadLoad::ReloadEnded()
{
    emit OnLoading();
}
