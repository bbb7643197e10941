#include "scan/WorkerThread.h"

#include "device/FormatSizeText.h"
#include "device/GlobalApp.h"

#include <QCoreApplication>

WorkerThread::WorkerThread(QObject *parent) : QThread(parent)
{
    GlobalApp::Instance().RegisterWorker(this);
}

WorkerThread::~WorkerThread()
{
    StopAndWait();
    GlobalApp::Instance().UnregisterWorker(this);
}

void WorkerThread::StopAndWait()
{
    if (isRunning())
        GlobalApp::Instance().AbortRequested = true;
    WakeCondition.wakeOne();
    wait();
}

void WorkerThread::RaiseStop()
{
    GlobalApp::Instance().AbortRequested = true;
    WakeCondition.wakeOne();
}

const std::atomic<bool> &WorkerThread::StopFlag()
{
    return GlobalApp::Instance().AbortRequested;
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
    double value;
    const char *unit;
    if (bytes >= (quint64(1) << 30)) {
        value = double(bytes) / double(quint64(1) << 30);
        unit = " GB";
    } else if (bytes >= (quint64(1) << 20)) {
        value = double(bytes) / double(quint64(1) << 20);
        unit = " MB";
    } else {
        value = double(bytes) / 1024.0;
        unit = " KB";
    }
    auto tr = [](const char *text) { return QCoreApplication::translate("QObject", text); };
    return tr("Total ") + CutSizeNumber(value, 4) + tr(unit) + tr(" in ") + QString::number(files)
        + tr(" File(s)") + tr(" in ") + QString::number(folders) + tr(" Folder(s)");
}
