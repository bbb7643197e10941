// Results window: the volume handed over, the start of the scan worker that
// suits it, the wiring of widgets and workers, and the stop query.

#include "results/window/ScanResults.h"

#include "results/views/ResultsViews.h"
#include "results/window/GlobalApp.h"
#include "results/window/StoredScanSettings.h"
#include "results/window/ViewClasses.h"
#include "scan/ScanSession.h"
#include "recover/QSavingFilesThread.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

// Hands the chosen volume to the session and the views, starts the worker that suits it, and wires
// widgets and threads to the window's slots. ConnectSignals comes first, since it builds the Views
// object that SetScanVolume uses without a check. StartScanOnVolume and StartMacFileSysScan then
// read the volume back from the session and store range and settings there before a worker starts.
// A start that finds no worker ends in RefuseUnavailableWorker. StopMessage has to run before
// OnStop, which shows the box built there.
void ScanResults::SetScanVolume(const VolumeRef &volume)
{
    m_session.SetVolume(volume);
    Views->SetVolume(volume); // the views show this volume's results from now on
    if (volume)
        ShowDriveInformation();
}

// Picks the worker by the volume's FsClass. Without a volume it returns before any widget or flag
// changes. Both sectors must be zero or more, because the range is stored unsigned.
void ScanResults::StartScanOnVolume(qint64 startSector, qint64 endSector)
{
    const VolumeRef volume = m_session.Volume();
    if (!volume)
        return;
    GlobalApp &app = GlobalApp::Instance();
    ListModeBar->hide();
    // Hidden for every scan at first; only the FAT, exFAT and NTFS branch shows them again, so a
    // raw scan runs without the list modes.
    for (QPushButton *b : {NormalListButton, FileListButton, FilteredListButton})
        b->hide();
    // A new scan has not been kept yet. While this is false, AskToClose offers to save the scan
    // instead of only asking whether to close.
    app.ScanInfoSaved = false;
    m_session.SetRange(quint64(startSector), quint64(endSector));
    m_session.SetSettings(StoredScanSettings::Read());

    switch (volume->FsClass) {
    case FsClassCode::Fat:
    case FsClassCode::ExFat:
    case FsClassCode::Ntfs:
        ListModeBar->show();
        for (QPushButton *b : {NormalListButton, FileListButton, FilteredListButton})
            b->show();
        ScanProgressBar->reset();
        // The readers of these file systems bring their own workers.
        if (!StartVolumeScanner(volume->FsClass))
            RefuseUnavailableWorker(tr("\nThe reader of this file system is not available in this version."));
        break;
    default:
        // Every other class lands here, Hfs included: the Mac readers are reached through
        // StartMacFileSysScan, not through this switch.
        m_session.StartRawScan();
        break;
    }
}

// Unlike StartScanOnVolume, this goes on without a volume and then uses the HfsPlusOrNone reader.
void ScanResults::StartMacFileSysScan(qint64 startSector, qint64 endSector)
{
    GlobalApp &app = GlobalApp::Instance();
    app.ScanInfoSaved = false;
    ListModeBar->hide();
    for (QPushButton *b : {NormalListButton, FileListButton, FilteredListButton})
        b->hide();
    app.ScanClock.start();
    m_session.SetRange(quint64(startSector), quint64(endSector));
    m_session.SetSettings(StoredScanSettings::Read());
    const VolumeRef volume = m_session.Volume();
    const FsClassCode fileSystem = volume ? volume->FsClass : FsClassCode::HfsPlusOrNone;
    // Only Hfs is passed on as it is. Any other class, for example Ntfs, is turned into
    // HfsPlusOrNone, so no reader outside the Mac ones can start from here.
    if (!StartVolumeScanner(fileSystem == FsClassCode::Hfs ? fileSystem : FsClassCode::HfsPlusOrNone))
        RefuseUnavailableWorker(tr("\nThe scan of Mac volumes is not available in this version."));
}

// Starts from a saved file: the medium goes straight to the worker, and no sector range is set
// here. The resume flag is raised before the worker starts, so it is already in place when the
// worker runs.
void ScanResults::StartResumeRecovery(const QString &path, const VolumeRef &medium)
{
    GlobalApp::Instance().ResumeFromScanFile = true;
    m_session.SetSettings(StoredScanSettings::Read());
    if (!StartResumeWorker(path, medium))
        RefuseUnavailableWorker(tr("\nResuming a saved scan is not available in this version."));
}

// The zero timer delays the message until control is back in the event loop, so the start method
// that failed has returned before the window is left. With the window as context, Qt drops the
// call if the window is destroyed first; the text is captured by value because the caller's string
// may be gone by then.
void ScanResults::RefuseUnavailableWorker(const QString &text)
{
    // Nothing ran: the user is told what is missing and goes back to the
    // window that started the scan.
    QTimer::singleShot(0, this, [this, text] {
        RunningPreviewLabel->clear();
        QMessageBox::information(this, QString(), text, QMessageBox::Ok, QMessageBox::NoButton);
        GoBackToCaller();
    });
}

void ScanResults::HideScanControls()
{
    ScanProgressBar->hide();
    for (QLabel *line : {ScanStatusLine, ScanProgressLine, ItemsFoundLine, ScanTypeLine, DriveInfoLine,
                         TimeElapsedLine, TimeRemainingLine})
        line->hide();
    CancelScanButton->hide();
    // The view buttons are disabled, not hidden, so they keep their place in the window.
    for (QPushButton *b : {ThumbViewButton, ColumnViewButton, DetailsViewButton, CoverFlowViewButton})
        b->setEnabled(false);
}

// Exact mirror of OnHideInfoClicked: a widget added to one has to be added to the other with the
// opposite state, or the two buttons stop undoing each other.
void ScanResults::OnShowInfoClicked()
{
    InfoIconLabel->hide();
    InfoSpacerLabel->hide();
    DriveIconLabel->show();
    DriveNameLabel->show();
    HideInfoButton->show();
    ShowInfoButton->hide();
}

void ScanResults::OnHideInfoClicked()
{
    InfoIconLabel->show();
    InfoSpacerLabel->show();
    DriveIconLabel->hide();
    DriveNameLabel->hide();
    HideInfoButton->hide();
    ShowInfoButton->show();
}

// Lifts the lock that ConnectSignals puts on RecoverButton; RecoverToolButton is not touched here.
void ScanResults::OnRawRecoveryWidgetHide()
{
    RecoverButton->setEnabled(true);
    RecoverButton->setVisible(true);
    HideScanControls();
}

void ScanResults::OnFileTypeVisible(bool visible)
{
    if (ListModeBar)
        ListModeBar->setVisible(visible);
}

// Builds both boxes ahead of time and leaves them hidden, owned by the window as their parent. The
// button pointers are kept because OnStop finds the answer by comparing them with the clicked
// button.
void ScanResults::StopMessage()
{
    GlobalApp &app = GlobalApp::Instance();
    app.StopQueryOpen = false;
    StopQueryBox = new QMessageBox(this);
    StopQueryBox->setIcon(QMessageBox::Warning);
    StopQueryBox->setText(tr("Scan cannot be resumed from the current stage."));
    StopQueryBox->setInformativeText(tr("Do you want to abort the current Scan?"));
    StopQueryYesButton = StopQueryBox->addButton(QMessageBox::Yes);
    StopQueryNoButton = StopQueryBox->addButton(QMessageBox::No);
    StopQueryBox->hide();

    app.ExitQueryOpen = false;
    ExitBlockedBox = new QMessageBox(this);
    ExitBlockedBox->setIcon(QMessageBox::Warning);
    ExitBlockedBox->setText(tr("Application Running."));
    ExitBlockedBox->setInformativeText(tr("Please halt the current process to Exit."));
    ExitBlockedOkButton = ExitBlockedBox->addButton(QMessageBox::Ok);
    ExitBlockedBox->hide();
}

void ScanResults::OnStop()
{
    GlobalApp &app = GlobalApp::Instance();
    // Raised before exec, which blocks in its own event loop: code that runs meanwhile can see
    // that the question is open.
    app.StopQueryOpen = true;
    StopQueryBox->exec();
    QAbstractButton *clicked = StopQueryBox->clickedButton();
    if (clicked == StopQueryYesButton) {
        app.StopQueryOpen = false;
        // This only raises a flag; nothing here waits for the worker to end.
        app.AbortRequested = true;
        HideScanControls();
    } else if (clicked == StopQueryNoButton) {
        app.StopQueryOpen = false;
    }
}

void ScanResults::ConnectSignals()
{
    connect(DetailsTree, &QTreeWidget::itemSelectionChanged, this, &ScanResults::OnRightTreeSelectionChange);
    connect(LeftTree, &QTreeWidget::itemClicked, this, &ScanResults::OnRightTreeWidgetItemShow);
    // Qt calls slots of one signal in the order they were connected, so the check state is dealt
    // with before the row click. The list view below keeps the same order.
    connect(DetailsTree, &QTreeWidget::itemClicked, this, &ScanResults::CheckedRightTreeWidgetItem);
    connect(DetailsTree, &QTreeWidget::itemClicked, this, &ScanResults::OnRightTreeRowClicked);
    connect(DetailsTree, &QTreeWidget::itemDoubleClicked, this, &ScanResults::OpenFolderContents);
    connect(DetailsTree, &QTreeWidget::currentItemChanged, this, &ScanResults::SelectFlowViewSlide);
    connect(ListView, &QListWidget::itemClicked, this, &ScanResults::ListItemSelectionChanged);
    connect(ListView, &QListWidget::itemClicked, this, &ScanResults::OnColumnRowClicked);
    connect(ListView, &QListWidget::itemDoubleClicked, this, &ScanResults::OpenFolderContentsInColumnView);
    connect(ListView, &QListWidget::itemSelectionChanged, this,
            &ScanResults::OnRightThumbSelectionChangeForColumnView);
    connect(ZoomSlider, &QSlider::valueChanged, this, &ScanResults::OnThumbSliderValueUpdate);
    connect(RecoverButton, &QPushButton::clicked, this, &ScanResults::OnRecover);
    connect(RecoverToolButton, &QPushButton::clicked, this, &ScanResults::OnRecover);
    connect(BackButton, &QPushButton::clicked, this, &ScanResults::OnBack);
    connect(CancelScanButton, &QPushButton::clicked, this, &ScanResults::OnStop);
    // Nothing can be recovered before there are results, so both recover buttons start disabled.
    RecoverButton->setEnabled(false);
    RecoverToolButton->setEnabled(false);
    connect(NormalListButton, &QPushButton::clicked, this, &ScanResults::OnNormalList);
    connect(FileListButton, &QPushButton::clicked, this, &ScanResults::OnFileList);
    connect(FilteredListButton, &QPushButton::clicked, this, &ScanResults::OnFilteredList);
    connect(this, &ScanResults::SetFolderFound, this, &ScanResults::OnSetFolderFound);
    connect(ListView->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScanResults::OnStepChange);

    ConnectSavingSignals();
    ConnectWorkerSignals();
    // The views are built after the connections above, yet several of those slots use Views, so
    // none of these signals may fire before this call is done.
    CreateResultsViews();

    ListView->clear();
    ListView->hide();
}

void ScanResults::ConnectSavingSignals()
{
    // The saving dialog follows the thread's status on a timer
    // (PrepareSavingDialog): no signal per file reaches the window.
    QSavingFilesThread *t = SavingThread;
    // These connections use Qt's automatic type: a signal emitted from a thread other than the
    // window's is queued to the window's event loop, so the slots can touch widgets.
    connect(t, &QSavingFilesThread::HideSavingFilesWidget, this, &ScanResults::OnSavingWidgetHide);
    connect(t, &QSavingFilesThread::initialToolBarOptionforSaving, this, &ScanResults::SetInitialToolBarSettings);
    connect(t, &QSavingFilesThread::ToolBarOptionsForSaving, this, &ScanResults::SetToolBarOptionsForSavings);
    connect(t, &QSavingFilesThread::SaveFailed, this, &ScanResults::OnSaveFailed);
    connect(t, &QSavingFilesThread::FilesDamaged, this, &ScanResults::OnFilesDamaged);
    connect(t, &QSavingFilesThread::SaveStopped, this, &ScanResults::OnSaveStopped);
    connect(t, &QSavingFilesThread::UnreadFilesLeft, this, &ScanResults::OnUnreadFilesLeft);
}
