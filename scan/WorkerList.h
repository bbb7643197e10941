#pragma once

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>

// The worker threads the program's end must stop and join. Every
// WorkerThread enters itself; other threads are entered through
// GlobalApp::RegisterWorker. A thread that is destroyed drops out by itself.
class WorkerList
{
public:
    static void Add(QThread *thread);
    static void Remove(QThread *thread);
    // Asks every listed thread to stop (interruption and quit), then waits
    // for each that is not the calling thread.
    static void StopAll();

private:
    static QMutex &Mutex();
    static QList<QPointer<QThread>> &Threads();
};
