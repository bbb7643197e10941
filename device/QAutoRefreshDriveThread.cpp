#include "device/QAutoRefreshDriveThread.h"

#include "device/DriveInsertEjectInfo.h"
#include "platform/DiskServices.h"

QAutoRefreshDriveThread::QAutoRefreshDriveThread(std::shared_ptr<DiskServices> services, QObject *parent)
    : QThread(parent), m_services(std::move(services))
{
    // Made here, on the creating (GUI) thread, so the notifier lives there.
    DriveInsertEjectInfo::Instance();
}

QAutoRefreshDriveThread::~QAutoRefreshDriveThread()
{
    Stop();
}

void QAutoRefreshDriveThread::Stop()
{
    m_services->Monitor().Stop();
    m_wait.wakeAll();
    wait();
}

void QAutoRefreshDriveThread::run()
{
    QMutexLocker lock(&m_mutex);
    WatchDiskArrivals();
}

void QAutoRefreshDriveThread::WatchDiskArrivals()
{
    DriveInsertEjectInfo &notifier = DriveInsertEjectInfo::Instance();
    m_monitorFailed = !m_services->Monitor().Run([&notifier](const QString &name) { notifier.OnDiskChanged(name); });
}
