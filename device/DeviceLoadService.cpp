/*
 * Default steps for a device load service: building and publishing do nothing.
 */
#include "device/DeviceLoadService.h"

#include <QTimer>

DeviceLoadService::DeviceLoadService(QObject *parent)
    : QObject(parent)
{
}

DeviceLoadService::~DeviceLoadService() = default;

void DeviceLoadService::Build()
{
}

void DeviceLoadService::BuildUntilStopped(const std::atomic<bool> &stop)
{
    Q_UNUSED(stop);
    Build();
}

void DeviceLoadService::Publish()
{
}

void DeviceLoadService::StartWatch()
{
    // Queued, so the notice arrives from the event loop after StartWatch has returned.
    QTimer::singleShot(0, this, &DeviceLoadService::DiskNotice);
}

void DeviceLoadService::StopWatch()
{
}
