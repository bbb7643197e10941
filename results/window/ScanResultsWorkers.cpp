// Results window: the session's model and scan workers that the window
// shows, its own saving thread, the connection of their signals to the
// window's slots, and the model operations the window forwards.

#include "results/window/ScanResults.h"

#include "results/window/GlobalApp.h"
#include "fs/exfat/QExFatThread.h"
#include "fs/fat/QFileSysThread.h"
#include "fs/ntfs/QNTFSThread.h"
#include "results/model/ResultModel.h"
#include "results/window/LeftTreeBuilder.h"
#include "results/window/PreviewPaneController.h"
#include "results/window/StoredScanSettings.h"
#include "results/window/ViewClasses.h"
#include "recover/QSavingFilesThread.h"
#include "resume/QResumeRecoveryThread.h"
#include "results/views/KindIcons.h"
#include "scan/QRawRecoveryThread.h"
#include "fs/hfs/QThreadScanVolume.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"
#include "device/ReadDeviceSectors.h"
#include "preview/QPreviewThread.h"
#include "preview/SlidePictureLoader.h"

#include <QTimer>

// Must run before ConnectWorkerSignals, which connects through Model and RawScanThread. Both are
// borrowed pointers that DestroyWorkers leaves alone; only SavingThread, made here with new, is
// deleted there.
void ScanResults::CreateWorkers()
{
    // The model and the scan workers belong to the session; the window
    // shows what they do. The saving thread is the window's own.
    Model = &m_session.Model();
    RawScanThread = &m_session.RawScanThread();
    SavingThread = new QSavingFilesThread(m_session);
}

void ScanResults::DestroyWorkers()
{
    // A scan of this window ends before the window goes (the session's
    // workers stay for the next window); the saving thread ends in its
    // destructor; the preview worker ends first.
    if (Previews)
        Previews->Stop();
    // The workers stop while the window's widgets and m_leftTreeBuilder still exist, because their
    // signals end in slots that use them.
    m_session.StopWorkers();
    DestroyQuickLook();
    delete SavingThread;
    SavingThread = nullptr;
    delete m_leftTreeBuilder;
    m_leftTreeBuilder = nullptr;
    // Nothing of the window reads its source any more.
    if (const VolumeRef volume = m_session.Volume())
        CurrentSectorSource()->Forget(volume->DevicePath);
    // A path kept by CloseSource can differ from the session's present volume, so it is closed by
    // its own name too.
    if (!m_sourceToClose.isEmpty())
        CurrentSectorSource()->Forget(m_sourceToClose);
}

// Meant to run once, after CreateWorkers: the connections made directly here carry no
// Qt::UniqueConnection, so a second call would double them and replace m_leftTreeBuilder without
// deleting it.
void ScanResults::ConnectWorkerSignals()
{
    m_leftTreeBuilder = new LeftTreeBuilder(*LeftTree);
    // The default connection runs these slots in the window's thread even when a worker makes the
    // model emit, as the tree's widgets need.
    connect(Model, &ResultModel::LeftTreeNodeAdded, this, &ScanResults::OnLeftTreeNodeAdded);
    connect(Model, &ResultModel::LeftTreeReset, this, &ScanResults::OnLeftTreeReset);

    QRawRecoveryThread *raw = RawScanThread;
    connect(raw, &QRawRecoveryThread::initialToolBarOptionForRawRecovery, this, &ScanResults::OnInitialSettings);
    connect(raw, &QRawRecoveryThread::SetMaximumProgressRange, this, &ScanResults::SetMaxProgress);
    connect(raw, &QRawRecoveryThread::SetSectorReadText, this, &ScanResults::SetSectorReadAndFileFolder);
    // The folder operations run on the scan thread, so a folder exists in
    // the model before its first file; the model is locked inside.
    connect(raw, &QRawRecoveryThread::SetDirToTree, this, &ScanResults::GetDirRawRecovery, Qt::DirectConnection);
    connect(raw, &QRawRecoveryThread::CreateDirTree, this, qOverload<>(&ScanResults::SetDirTreeItem),
            Qt::DirectConnection);
    connect(raw, &QRawRecoveryThread::GetFilePreview, this, &ScanResults::GetItemPreview);
    connect(raw, &QRawRecoveryThread::OnFileFoundForPID, this, &ScanResults::GetFileFoundForPID);
    connect(raw, &QRawRecoveryThread::SetRawRecoverWidgetVisibility, this, &ScanResults::HideMacFileProgressWidget);
    ConnectEndSignals(raw);
}

// Shared by the raw, volume and resume workers. StartVolumeScanner comes here at each start with a
// scanner that may have been connected before, so Qt::UniqueConnection keeps a slot from running
// twice for one signal.
void ScanResults::ConnectEndSignals(WorkerThread *worker)
{
    connect(worker, &WorkerThread::HideRawFilesWidget, this, &ScanResults::OnRawRecoveryWidgetHide,
            Qt::UniqueConnection);
    connect(worker, &WorkerThread::ShowRootDirChild, this, &ScanResults::ShowRootChild, Qt::UniqueConnection);
    connect(worker, &WorkerThread::CheckIfNoDataFound, this, &ScanResults::SetIfNothingFound, Qt::UniqueConnection);
    connect(worker, &WorkerThread::AbortProcess, this, &ScanResults::OnAbortProcess, Qt::UniqueConnection);
    connect(worker, &WorkerThread::CompleteProcess, this, &ScanResults::OnCompleteProcess, Qt::UniqueConnection);
    connect(worker, &WorkerThread::VolumeRefused, this, &ScanResults::OnVolumeRefused, Qt::UniqueConnection);
    connect(worker, &WorkerThread::VolumeSearchedBySectors, this, &ScanResults::OnVolumeSearchedBySectors,
            Qt::UniqueConnection);
    connect(worker, &WorkerThread::SourceStoppedResponding, this, &ScanResults::OnSourceStoppedResponding,
            Qt::UniqueConnection);
}

// Asks the session for the scanner and also stores it in the member of its own type. qobject_cast
// gives null both for a null scanner and for one of another class, so the caller needs a single
// test. A code other than Fat, ExFat and Ntfs goes to HfsScanThread.
VolumeScanner *ScanResults::TakeVolumeScanner(FsClassCode fileSystem)
{
    VolumeScanner *scanner = m_session.VolumeScannerFor(fileSystem);
    switch (fileSystem) {
    case FsClassCode::Fat:
        FatThread = qobject_cast<QFileSysThread *>(scanner);
        return FatThread;
    case FsClassCode::ExFat:
        ExFatThread = qobject_cast<QExFatThread *>(scanner);
        return ExFatThread;
    case FsClassCode::Ntfs:
        NtfsThread = qobject_cast<QNTFSThread *>(scanner);
        return NtfsThread;
    default:
        HfsScanThread = qobject_cast<QThreadScanVolume *>(scanner);
        return HfsScanThread;
    }
}

// Returns false, with nothing connected or started, when there is no scanner for the file system.
// Otherwise the signals are connected before StartScan, so that the first ones, such as
// ScanStarted, are not lost.
bool ScanResults::StartVolumeScanner(FsClassCode fileSystem)
{
    VolumeScanner *scanner = TakeVolumeScanner(fileSystem);
    if (!scanner)
        return false;
    connect(scanner, &VolumeScanner::ScanStarted, this, &ScanResults::OnInitialSettings, Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::ProgressMaximum, this, &ScanResults::SetMaxProgress, Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::ProgressValue, this, &ScanResults::OnProgressValueForSearching,
            Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::ProgressText, this, &ScanResults::SetSectorReadAndFileFolder,
            Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::FoundTotals, this, &ScanResults::GetFileFoundForPID, Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::ScanFinished, this, &ScanResults::HideMacFileProgressWidget,
            Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::PreviewWanted, this, &ScanResults::GetItemPreview, Qt::UniqueConnection);
    // OnProcessInfo has a form with one text and one with three, so qOverload must say which is
    // meant.
    connect(scanner, &VolumeScanner::StatusText, this, qOverload<QString>(&ScanResults::OnProcessInfo),
            Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::StatusTimes, this,
            qOverload<QString, QString, QString>(&ScanResults::OnProcessInfo), Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::TotalsChanged, this, &ScanResults::SetStatusMsg, Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::ProgressStep, this, &ScanResults::SetStepProgressBar, Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::ProgressSteps, this, &ScanResults::SetStepProgressBarBy, Qt::UniqueConnection);
    connect(scanner, &VolumeScanner::VolumeEndsEarly, this, &ScanResults::OnVolumeEndsEarly, Qt::UniqueConnection);
    ConnectEndSignals(scanner);
    // Cleared before StartScan: what the last scan left is not taken for this one, and what this
    // one reports is not wiped.
    m_volumeEndsEarly.clear();
    scanner->StartScan();
    return true;
}

// Makes the worker on the first resume and keeps it for later ones, so its own connections are
// made once. The window owns it as its QObject parent.
bool ScanResults::StartResumeWorker(const QString &path, const VolumeRef &medium)
{
    if (!ResumeThread) {
        ResumeThread = new QResumeRecoveryThread(m_session, this);
        QResumeRecoveryThread *t = ResumeThread;
        connect(t, &QResumeRecoveryThread::HintForConnectDrive, this, &ScanResults::OnHintForConnectDrive);
        connect(t, &QResumeRecoveryThread::ErrorInFile, this, &ScanResults::OnErrorInFile);
        // Qt calls the slots of one signal in the order of their connection: OnErrorInFile first,
        // then OnResumeFileError.
        connect(t, &QResumeRecoveryThread::ErrorInFile, this, &ScanResults::OnResumeFileError);
        connect(t, &QResumeRecoveryThread::ResumeRecoveryInitialSettings, this,
                &ScanResults::OnResumeRecoveryInitialSettings);
        connect(t, &QResumeRecoveryThread::FileTypeVisible, this, &ScanResults::OnFileTypeVisible);
        connect(t, &QResumeRecoveryThread::ResumeMaxProgress, this, &ScanResults::OnResumeMaxProgress);
        connect(t, &QResumeRecoveryThread::ResumeProgress, this, &ScanResults::OnResumeProgress);
        connect(t, &QResumeRecoveryThread::HideMacFileSysWidget, this, &ScanResults::HideMacFileProgressWidget);
        connect(t, &QResumeRecoveryThread::FileFoundForPID, this, &ScanResults::GetFileFoundForPID);
        ConnectEndSignals(t);
    }
    // Cleared before the worker starts, so that a failure of this run is not wiped.
    m_resumeFailed = false;
    ResumeThread->StartResume(path, medium);
    return true;
}

// The session's volume must be set before this call, because the model gets a bare pointer to it
// and relies on the session to keep the object alive. ResetForScan comes last, when volume and
// settings are in place.
void ScanResults::ResetModel()
{
    m_leftTreeBuilder->Reset();
    Model->SetScanVolume(m_session.Volume().get());
    m_session.SetSettings(StoredScanSettings::Read());
    Model->ResetForScan();
}

void ScanResults::ReleaseModel()
{
    // A read under way ends before the readers' tables go (ResetReaders
    // never waits for it).
    CancelPreviewReads();
    Model->ClearResultModel();
    // The readers kept their scans' state for saving until now.
    m_session.ResetReaders();
    m_leftTreeBuilder->Reset();
    LeftTree->clear();
}

void ScanResults::OnLeftTreeNodeAdded(const LeftTreeNode &node)
{
    m_leftTreeBuilder->Add(node);
}

void ScanResults::OnLeftTreeReset()
{
    m_leftTreeBuilder->Reset();
    LeftTree->clear();
    // The icons made for the emptied model's types go with it.
    KindIcons::IconCache().clear();
}

void ScanResults::GetDirRawRecovery(tagNTDIR *record, const QString &name, char category)
{
    Model->GetDirRawRecovery(record, name, category);
}

void ScanResults::SetDirTreeItem()
{
    Model->SetDirTreeItem();
}

void ScanResults::SetDirTreeItem(char category, uint id)
{
    Model->SetDirTreeItem(category, id);
}

// Rewrites the folder labels from the model's present counts at each call, so a worker that only
// wants them fresh, as the resume of a signature scan does, sends an empty text.
void ScanResults::GetFileFoundForPID(QString text)
{
    // The empty text that ends a scan only refreshes the counts: the last
    // totals stay on the "Items Found" line.
    if (!text.isEmpty())
        emit SetFolderFound(text);
    m_leftTreeBuilder->Relabel(Model->FolderCountLabels());
}

// The id is widened as an unsigned number: 3000000000 stays 3000000000 and does not turn negative.
QString ScanResults::GetExtensionName(uint typeId)
{
    return Model->GetExtensionName(qint64(typeId));
}

void ScanResults::CancelPreviewReads()
{
    if (Previews)
        Previews->Worker().CancelPending();
    if (SlideLoader)
        SlideLoader->Cancel();
}

// Closes the window's source at once, and a second time by a timer when a preview or slide read is
// still running. With no volume in the session, only the reads are cancelled.
void ScanResults::CloseSource()
{
    CancelPreviewReads();
    const VolumeRef volume = m_session.Volume();
    if (!volume)
        return;
    // Kept after this call: the timer needs the path even if the session holds another volume by
    // then, and DestroyWorkers closes it once more.
    m_sourceToClose = volume->DevicePath;
    CurrentSectorSource()->Forget(m_sourceToClose);
    if (!SourceReadsUnderWay())
        return;
    // A read under way opens it again: closed once more when the last ends.
    if (!m_sourceCloser) {
        m_sourceCloser = new QTimer(this);
        m_sourceCloser->setInterval(100);
        // The timer asks every 100 ms: if the last read ends 230 ms after the start, the tick at
        // about 300 ms stops the timer and closes the source. The path is read at the tick, so a
        // later CloseSource replaces it.
        connect(m_sourceCloser, &QTimer::timeout, this, [this] {
            if (SourceReadsUnderWay())
                return;
            m_sourceCloser->stop();
            CurrentSectorSource()->Forget(m_sourceToClose);
        });
    }
    m_sourceCloser->start();
}

bool ScanResults::SourceReadsUnderWay() const
{
    return (PreviewThread && PreviewThread->IsBusy()) || (SlideLoader && SlideLoader->IsBusy());
}
