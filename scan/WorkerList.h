#pragma once

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <atomic>

// The worker threads the program's end must stop and join. Every
// WorkerThread enters itself; other threads are entered through
// GlobalApp::RegisterWorker. A thread that is destroyed drops out by itself.
class WorkerList
{
public:
    // Raised while a worker (a scan, a save, a load of saved scan
    // information, an image copy) runs its task; the windows refuse what
    // must wait for it. GlobalApp::WorkerBusy names it.
    static std::atomic<bool> &Busy();

    static void Add(QThread *thread);
    static void Remove(QThread *thread);
    // Asks every listed thread to stop (interruption and quit), then waits
    // for each that is not the calling thread.
    static void StopAll();

private:
    static QMutex &Mutex();
    static QList<QPointer<QThread>> &Threads();
};
