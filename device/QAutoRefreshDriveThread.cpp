#include "device/QAutoRefreshDriveThread.h"

#include "device/DriveInsertEjectInfo.h"
#include "device/UnansweringDisks.h"
#include "platform/DiskArrivalMonitor.h"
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
    const DiskArrivalMonitor::Notice notice = [&notifier](const QString &name, DiskArrivalMonitor::Change change) {
        // A disk attached anew is asked again by the next load, also one
        // found not to answer before; one simply there is not.
        if (change == DiskArrivalMonitor::Change::Changed)
            UnansweringDisks::Instance().AttachedAnew(name);
        notifier.OnDiskChanged(name);
    };
    m_monitorFailed = !m_services->Monitor().Run(notice);
}
