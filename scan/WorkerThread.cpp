#include "scan/WorkerThread.h"

#include "device/FormatSizeText.h"
#include "device/ReadDeviceSectors.h"
#include "scan/GlobalApp.h"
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
    GlobalApp &app = GlobalApp::Instance();
    app.WorkerBusy = true;
    if (!app.AbortRequested)
        DoWork();
    BeforeEndSignals();
    if (app.AbortRequested) {
        emit AbortProcess();
        emit ShowRootDirChild();
    } else {
        emit HideRawFilesWidget();
        emit ShowRootDirChild();
        emit CheckIfNoDataFound();
        emit CompleteProcess();
    }
    AfterEndSignals();
    app.AbortRequested = false;
    app.WorkerBusy = false;
}

QString WorkerThread::GetTotalFoundText(quint64 bytes, quint32 files, quint32 folders)
{
    return TotalFoundText(bytes, files, folders);
}
