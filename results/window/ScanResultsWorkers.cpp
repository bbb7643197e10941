// Results window: its worker threads and result model, made once with the
// window, the connection of their signals to the window's slots, and the
// model operations the window forwards.

#include "results/window/ScanResults.h"

#include "device/GlobalApp.h"
#include "results/model/ResultModel.h"
#include "results/window/CurrentVolume.h"
#include "results/window/LeftTreeBuilder.h"
#include "results/window/ViewClasses.h"
#include "results/window/WorkerClasses.h"

VolumeRef g_CurrentVolume;

void ScanResults::CreateWorkers()
{
    Model = new ResultModel(GlobalApp::Instance(), this);
    SavingThread = new QSavingFilesThread;
#ifdef PHOTO_HAVE_RAW_SCAN
    RawScanThread = new QRawRecoveryThread;
    RawScanThread->SetResultModel(Model);
#endif
}

void ScanResults::DestroyWorkers()
{
    // Each thread ends its run before it goes (its destructor raises the
    // stop flag and waits).
    delete SavingThread;
    SavingThread = nullptr;
#ifdef PHOTO_HAVE_RAW_SCAN
    delete RawScanThread;
    RawScanThread = nullptr;
#endif
    delete m_leftTreeBuilder;
    m_leftTreeBuilder = nullptr;
}

void ScanResults::ConnectWorkerSignals()
{
    m_leftTreeBuilder = new LeftTreeBuilder(*LeftTree, *Model);
    connect(Model, &ResultModel::LeftTreeNodeAdded, this, &ScanResults::OnLeftTreeNodeAdded);
    connect(Model, &ResultModel::LeftTreeReset, this, &ScanResults::OnLeftTreeReset);

#ifdef PHOTO_HAVE_RAW_SCAN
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
    connect(raw, &QRawRecoveryThread::HideRawFilesWidget, this, &ScanResults::OnRawRecoveryWidgetHide);
    connect(raw, &QRawRecoveryThread::ShowRootDirChild, this, &ScanResults::ShowRootChild);
    connect(raw, &QRawRecoveryThread::CheckIfNoDataFound, this, &ScanResults::SetIfNothingFound);
    connect(raw, &QRawRecoveryThread::AbortProcess, this, &ScanResults::OnAbortProcess);
    connect(raw, &QRawRecoveryThread::CompleteProcess, this, &ScanResults::OnCompleteProcess);
#endif
}

bool ScanResults::StartRawScan(VOLUMEINFO *volume, const QString &start, const QString &end,
                               const QString &devicePath)
{
#ifdef PHOTO_HAVE_RAW_SCAN
    Model->SetScanVolume(volume);
    RawScanThread->SetSectorRange(start, end);
    RawScanThread->StartScan(volume, devicePath);
    return true;
#else
    Q_UNUSED(volume);
    Q_UNUSED(start);
    Q_UNUSED(end);
    Q_UNUSED(devicePath);
    return false;
#endif
}

// The FAT, exFAT and NTFS readers, the HFS+ volume scan and the loader of
// saved scans bring their own workers; until they are part of the program
// these scans are refused.
bool ScanResults::StartFileSystemWorker(VOLUMEINFO *, quint64, quint64, const QString &)
{
    return false;
}

bool ScanResults::StartHfsScan(VOLUMEINFO *, const QString &, const QString &)
{
    return false;
}

bool ScanResults::StartResumeWorker(const QString &)
{
    return false;
}

void ScanResults::ResetModel()
{
    m_leftTreeBuilder->Reset();
    Model->SetScanVolume(g_CurrentVolume.get());
    Model->ResetForScan();
}

void ScanResults::ReleaseModel()
{
    Model->ClearResultModel();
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

void ScanResults::GetFileFoundForPID(QString text)
{
    // The empty text that ends a scan only refreshes the counts: the last
    // totals stay on the "Items Found" line.
    if (!text.isEmpty())
        emit SetFolderFound(text);
    m_leftTreeBuilder->Relabel(Model->FolderCountLabels());
}

QString ScanResults::GetExtensionName(uint typeId)
{
    return Model->GetExtensionName(qint64(typeId));
}

void ScanResults::GetItemPreview(const tagNTDIR &, const QString &)
{
    // The running preview of a find belongs to the preview code.
}
