#include "scan/WorkerList.h"

#include <QMutexLocker>

namespace {

// Made before main, so they outlast every worker, also those that
// GlobalApp's session releases at the very end.
QMutex g_mutex;
QList<QPointer<QThread>> g_threads;
std::atomic<bool> g_busy{false};

} // namespace

std::atomic<bool> &WorkerList::Busy()
{
    return g_busy;
}

QMutex &WorkerList::Mutex()
{
    return g_mutex;
}

QList<QPointer<QThread>> &WorkerList::Threads()
{
    return g_threads;
}

void WorkerList::Add(QThread *thread)
{
    if (!thread)
        return;
    QMutexLocker lock(&Mutex());
    for (const QPointer<QThread> &t : std::as_const(Threads()))
        if (t == thread)
            return;
    Threads().append(QPointer<QThread>(thread));
}

void WorkerList::Remove(QThread *thread)
{
    QMutexLocker lock(&Mutex());
    Threads().removeIf([thread](const QPointer<QThread> &t) { return t.isNull() || t == thread; });
}

void WorkerList::StopAll()
{
    QList<QPointer<QThread>> workers;
    {
        QMutexLocker lock(&Mutex());
        workers = Threads();
    }
    // Ask every worker to stop first, then wait for each.
    for (const QPointer<QThread> &t : std::as_const(workers)) {
        if (t && t->isRunning()) {
            t->requestInterruption();
            t->quit();
        }
    }
    for (const QPointer<QThread> &t : std::as_const(workers)) {
        if (t && t != QThread::currentThread())
            t->wait();
    }
}
