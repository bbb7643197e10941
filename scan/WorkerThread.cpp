/*
 * Carries a task from start to end signals. run marks the program busy, does the work unless a
 * stop is already raised, then sends either the abort or the completion group.
 */
#include "scan/WorkerThread.h"

#include "device/FormatSizeText.h"
#include "device/ReadDeviceSectors.h"
#include "device/RobustReader.h"
#include "scan/WorkerList.h"

#include <QCoreApplication>

WorkerThread::WorkerThread(QObject *parent) : QThread(parent)
{
    WorkerList::Add(this);
}

WorkerThread::~WorkerThread()
{
    StopAndWait();
    WorkerList::Remove(this);
}

void WorkerThread::StopAndWait()
{
    // An idle thread must not raise the shared flag: nothing would clear it, and the next run
    // would skip its work.
    if (isRunning())
        g_AbortRequested = true;
    WakeCondition.wakeOne();
    wait();
}

void WorkerThread::RaiseStop()
{
    g_AbortRequested = true;
    WakeCondition.wakeOne();
}

const std::atomic<bool> &WorkerThread::StopFlag()
{
    return g_AbortRequested;
}

void WorkerThread::run()
{
    QMutexLocker lock(&Mutex);
    std::atomic<bool> &busy = WorkerList::Busy();
    busy = true;
    m_sourceLost = false;
    // A source found lost by an earlier scan or save is asked afresh.
    RobustReader::BeginNewWork();
    if (!g_AbortRequested)
        DoWork();
    if (m_sourceLost && !g_AbortRequested)
        emit SourceStoppedResponding();
    BeforeEndSignals();
    // Read again here, so a stop raised during the work or BeforeEndSignals still ends as an
    // abort.
    if (g_AbortRequested) {
        emit AbortProcess();
        emit ShowRootDirChild();
    } else {
        emit HideRawFilesWidget();
        emit ShowRootDirChild();
        emit CheckIfNoDataFound();
        emit CompleteProcess();
    }
    AfterEndSignals();
    // Cleared last, so that both hooks still see the stop.
    g_AbortRequested = false;
    busy = false;
}

QString WorkerThread::GetTotalFoundText(quint64 bytes, quint32 files, quint32 folders)
{
    return TotalFoundText(bytes, files, folders);
}
