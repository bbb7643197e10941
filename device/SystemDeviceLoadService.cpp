/*
 * Runs a device load and holds its result until it is published, and watches for disk changes in
 * between. Building only stores the result under a mutex; Publish takes it out, installs it and
 * reports disks whose size is missing. The watch passes drive news on as DiskNotice.
 */
#include "device/SystemDeviceLoadService.h"

#include "device/DiskSurvey.h"
#include "device/DriveInsertEjectInfo.h"
#include "device/QAutoRefreshDriveThread.h"
#include "platform/DiskServices.h"

SystemDeviceLoadService::SystemDeviceLoadService(std::shared_ptr<DiskServices> services, QObject *parent)
    : DeviceLoadService(parent), m_services(std::move(services))
{
}

SystemDeviceLoadService::~SystemDeviceLoadService()
{
    // The late handler sits in a shared instance that would otherwise keep it after this object is
    // gone.
    StopWatch();
}

void SystemDeviceLoadService::Build()
{
    const std::atomic<bool> never{false};
    BuildUntilStopped(never);
}

void SystemDeviceLoadService::BuildUntilStopped(const std::atomic<bool> &stop)
{
    DeviceLoadWait wait;
    wait.PatienceMs = DeviceLoad::Patience();
    wait.Stop = &stop;
    // Without services an empty result is stored and still counts as built, so Publish installs
    // it.
    DeviceLoadResult result = m_services ? DeviceLoad::Run(m_services, wait) : DeviceLoadResult();
    QMutexLocker lock(&m_resultMutex);
    m_result = std::move(result);
    m_built = true;
}

void SystemDeviceLoadService::Publish()
{
    DeviceLoadResult result;
    {
        QMutexLocker lock(&m_resultMutex);
        // A second Publish without a new build does nothing.
        if (!m_built)
            return;
        result = std::move(m_result);
        m_result = DeviceLoadResult();
        m_built = false;
    }
    // Done after the lock is released, so slots of the signal may build or publish again without a
    // deadlock.
    DeviceLoad::Install(result);
    if (!result.SizeMissing.isEmpty())
        emit SizeMissing(result.SizeMissing);
}

void SystemDeviceLoadService::StartWatch()
{
    if (m_watch || !m_services)
        return;
    m_watch = std::make_unique<QAutoRefreshDriveThread>(m_services);
    // Queued, so the notice is handled in this object's thread, whichever thread reports the
    // change.
    m_noticeLink = connect(&DriveInsertEjectInfo::Instance(), &DriveInsertEjectInfo::OnDriveRefresh, this,
                           &DeviceLoadService::DiskNotice, Qt::QueuedConnection);
    // A disk's listing that came in after its load gave up is news of that
    // disk, as its arrival would be.
    DiskSurvey::Instance().SetLateHandler(
        [](const QString &disk) { DriveInsertEjectInfo::Instance().OnDiskChanged(disk); });
    m_watch->start();
}

void SystemDeviceLoadService::StopWatch()
{
    if (!m_watch)
        return;
    disconnect(m_noticeLink);
    DiskSurvey::Instance().SetLateHandler(nullptr);
    m_watch->Stop();
    m_watch.reset();
}
