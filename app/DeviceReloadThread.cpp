/*
 * Builds device lists off the GUI thread and hands a finished one back through a queued signal.
 * run() pauses, takes the program-wide build lock, builds and emits BuildFinished;
 * PublishAndTell() then publishes on the thread this object lives in. Atomic flags show Request()
 * how far a run has got and tell the run when to stop.
 */
#include "app/DeviceReloadThread.h"

#include "widgets/AppServices.h"
#include "device/DeviceLoadService.h"

namespace {

std::atomic<int> g_settleDelay{2000};
QMutex g_buildMutex;

} // namespace

DeviceReloadThread::DeviceReloadThread(QObject *parent)
    : QThread(parent)
{
    connect(this, &DeviceReloadThread::BuildFinished, this, &DeviceReloadThread::PublishAndTell,
            Qt::QueuedConnection);
    // Queued behind the publication of the list the run made.
    connect(this, &QThread::finished, this, [this] {
        if (m_runAgain && !m_stopping) {
            m_runAgain = false;
            start();
        }
    }, Qt::QueuedConnection);
}

DeviceReloadThread::~DeviceReloadThread()
{
    m_stopping = true;
    {
        // The lock keeps the wake from falling between the check of m_stopping in run() and its
        // wait, where it would be lost and the pause sat out in full.
        QMutexLocker lock(&m_mutex);
        m_wake.wakeAll();
    }
    wait();
}

void DeviceReloadThread::SetSettleDelay(int milliseconds)
{
    g_settleDelay = qMax(0, milliseconds);
}

int DeviceReloadThread::SettleDelay()
{
    return g_settleDelay;
}

void DeviceReloadThread::Request()
{
    if (isRunning() || m_publishPending) {
        m_runAgain = m_runAgain || m_buildBegun;
        return;
    }
    // Cleared before start(): a second request that comes before run() gets going would otherwise
    // see the last run's flag and queue a needless rerun.
    m_buildBegun = false;
    start();
}

void DeviceReloadThread::ReloadStarting()
{
}

void DeviceReloadThread::run()
{
    QMutexLocker lock(&m_mutex);
    m_buildBegun = false;
    ReloadStarting();
    const int delay = SettleDelay();
    if (delay > 0 && !m_stopping)
        m_wake.wait(&m_mutex, delay);
    if (m_stopping)
        return;
    // One build at a time in the whole program; a loader that goes away
    // waits neither for another's build nor for its own.
    while (!g_buildMutex.tryLock(50))
        if (m_stopping)
            return;
    m_buildBegun = true;
    AppServices::Devices().BuildUntilStopped(m_stopping);
    g_buildMutex.unlock();
    if (m_stopping)
        return;
    // Set before the signal, so that a request between the end of this run and its publication
    // does not find the loader idle.
    m_publishPending = true;
    emit BuildFinished();
}

void DeviceReloadThread::PublishAndTell()
{
    m_publishPending = false;
    AppServices::Devices().Publish();
    ReloadEnded();
}
