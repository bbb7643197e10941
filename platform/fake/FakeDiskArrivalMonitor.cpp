/*
 * Replays disk notices on the thread that calls Run, which blocks there until Stop, while Announce
 * queues names from other threads.
 */
#include "platform/fake/FakeDiskArrivalMonitor.h"

bool FakeDiskArrivalMonitor::Run(const Notice &notice)
{
    for (const QString &name : Present)
        notice(name, Change::Present);
    QMutexLocker lock(&m_mutex);
    while (!m_stop) {
        while (!m_pending.isEmpty() && !m_stop) {
            const QString name = m_pending.takeFirst();
            // Unlocked so that the callback may itself call Announce or Stop without a deadlock.
            lock.unlock();
            notice(name, Change::Changed);
            lock.relock();
        }
        if (!m_stop)
            m_wake.wait(&m_mutex);
    }
    return true;
}

void FakeDiskArrivalMonitor::Stop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wake.wakeAll();
}

void FakeDiskArrivalMonitor::Announce(const QString &bsdName)
{
    QMutexLocker lock(&m_mutex);
    m_pending.append(bsdName);
    m_wake.wakeAll();
}
