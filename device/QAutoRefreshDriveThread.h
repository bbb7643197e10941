#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class DiskServices;

// The disk watch: runs the services' arrival monitor and passes every notice
// to the notifier (DriveInsertEjectInfo). The first notices, one per disk
// present, make the program's first device load. A disk reported attached,
// removed or changed after them is attached anew (UnansweringDisks): the
// next load asks it again, also where it was found not to answer. Stop() (and the destructor)
// end the watch without blocking on the monitor.
class QAutoRefreshDriveThread : public QThread
{
    Q_OBJECT

public:
    explicit QAutoRefreshDriveThread(std::shared_ptr<DiskServices> services, QObject *parent = nullptr);
    ~QAutoRefreshDriveThread() override;

    // Asks the monitor to end and waits for the thread.
    void Stop();

    // True once the watch has ended because the system refused the monitor
    // (the disks present were still reported).
    bool MonitorFailed() const { return m_monitorFailed; }

protected:
    void run() override;

private:
    void WatchDiskArrivals();

    std::shared_ptr<DiskServices> m_services;
    QMutex m_mutex;
    QWaitCondition m_wait;
    std::atomic<bool> m_monitorFailed{false};
};
