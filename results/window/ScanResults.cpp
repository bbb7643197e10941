// Results window: construction, reset before a scan, window geometry, keys.

#include "results/window/ScanResults.h"

#include "results/window/PreviewPaneController.h"

#include "widgets/AboutDlg.h"
#include "widgets/AppServices.h"
#include "widgets/FileMask.h"
#include "widgets/SharedGeometry.h"
#include "results/window/GlobalApp.h"
#include "platform/UrlOpener.h"
#include "recover/QSavingFilesThread.h"
#include "results/views/ResultsViews.h"
#include "results/window/PreviewPaneController.h"
#include "results/window/QMessageDialog.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ResultsResources.h"
#include "results/window/ViewClasses.h"
#include "scan/ScanSession.h"
#include "widgets/HelpPages.h"
#include "widgets/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QTreeWidget>

#include <utility>

ScanResults::ScanResults(QWidget *parent)
    : ScanResults(GlobalApp::Instance().Session(), parent)
{
}

ScanResults::ScanResults(ScanSession &session, QWidget *parent)
    : QMainWindow(parent), m_session(session)
{
    ResultsResources::Ensure();
    CreateWorkers();
    setupUi(this);
    CreateHiddenWidgets();
    BuildPanes();
    setWindowTitle(GlobalApp::Instance().WindowTitles[0].isEmpty() ? windowTitle()
                                                                    : GlobalApp::Instance().WindowTitles[0]);
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint);
}

ScanResults::~ScanResults()
{
    DestroyWorkers();
}

void ScanResults::CreateHiddenWidgets()
{
    NormalListStore = new QTreeWidget;
    FileListStore = new QTreeWidget;
    FilteredListStore = new QTreeWidget;
    // The stores have no parent; the window deletes them with itself.
    for (QTreeWidget *store : {NormalListStore, FileListStore, FilteredListStore})
        connect(this, &QObject::destroyed, store, [store] { delete store; });
    SavingDialog = new QSavingProgress(this);
    SavingDialog->hide();
    // The save waits while the user is asked whether to stop it.
    connect(SavingDialog, &QSavingProgress::StopAsked, this, [this] {
        if (SavingThread)
            SavingThread->Pause();
    });
    connect(SavingDialog, &QSavingProgress::StopConfirmed, this, [this] {
        // A save that ended while the question was open has nothing to stop;
        // a stop request left standing would end the next save at once.
        if (!SavingThread || !SavingThread->isRunning())
            return;
        GlobalApp::Instance().AbortRequested = true;
        SavingThread->Resume();
    });
    connect(SavingDialog, &QSavingProgress::StopDeclined, this, [this] {
        if (SavingThread)
            SavingThread->Resume();
    });
    BusyMask = new FileMask;
    BusyMask->setParent(this, BusyMask->windowFlags());
    BusyMask->hide();
}

void ScanResults::BuildPanes()
{
    CreateToolBar();
    StopMessage();
    CreateDriveInfoLabels();
    CreateViews();
    CreateListModeBar();
    CreateSplitters();
    CreateScanPane();
    CreateInfoButtons();
    CreatePreviewPane();
    CreateStatusBar();
    AssembleLayout();
    ApplyPaneBackground();
    ConnectSignals();
    CenterOnDesktop();
}

void ScanResults::CenterOnDesktop()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desk = screen->virtualGeometry();
    move((desk.width() - width()) / 2, (desk.height() - height()) / 2 - 50);
}

void ScanResults::SaveWindowGeometry()
{
    SharedGeometry::Save(*this);
}

void ScanResults::ResetScanView()
{
    GlobalApp &app = GlobalApp::Instance();
    ResultsViewState &view = ViewState();
    if (Previews)
        Previews->ResetForScan();
    // The totals and marked texts each list mode keeps while another is shown.
    for (QString *t : {&view.TotalsTextFolderTree, &view.TotalsTextFileList, &view.TotalsTextFiltered,
                       &view.MarkedTextFolderTree, &view.MarkedTextFileList, &view.MarkedTextFiltered})
        t->clear();

    // The model restarts its entry counts and issued type ids, the views
    // their marked totals (below).

    // Whatever the window before left behind goes first: a window that went
    // back after "No Data Found !" or a stop kept its records and its
    // readers' tables.
    ReleaseModel();
    // Every count of the scan, the entry count too: the readers make the
    // root of a volume only while it is 0.
    m_session.Counters().Reset();

    app.AbortRequested = false;
    app.WorkerBusy = false;
    app.ResultsViewFilling = false;
    app.PreviewRunning = false;
    app.FileSystemEntriesFirst = false;
    app.ResumeFromScanFile = false;
    // Unless the user said not to show it again, in this scan or before.
    app.ShowPreviewNotice = QMessageDialog::NoticeWanted();
    app.ScanRunning = true;
    // A loaded saved scan's mark goes with it; the resume sets it again.
    app.ScanInfoInUse = false;
    app.FolderReady = false;
    view.SuppressMediaPreview = false;
    view.ShownFolderId = 0;
    view.SelectedRightId = 0;

    view.DetailsViewActive = true;
    view.ThumbViewActive = false;
    view.ColumnViewActive = false;
    view.CoverFlowViewActive = false;
    view.LeftTreeMode = 1;
    view.ThumbnailWidth = 62;
    view.ThumbnailHeight = 62;

    {
        QMutexLocker lock(&app.ModelMutex);
        app.ModelRootRecord = nullptr;
        app.LastAddedRecord = nullptr;
    }
    ResetModel();
    Views->SetVolume(m_session.Volume());
    Views->ResetForNewScan();

    LeftTree->clear();
    DetailsTree->clear();
    for (QLabel *line : {ScanStatusLine, ScanProgressLine, ItemsFoundLine, ScanTypeLine, DriveInfoLine,
                         TimeElapsedLine, TimeRemainingLine, ScanHeadingLabel})
        line->clear();
    ScanProgressBar->reset();
    RunningPreviewLabel->clear();
    RunningPreviewLabel->show();
    for (QLabel *label : {DriveIconLabel, DriveNameLabel, MarkedStatusLabel, DriveTextLabel})
        label->clear();
    NormalListStore->clear();
    FileListStore->clear();
    FilteredListStore->clear();
    for (QPushButton *b : {NormalListButton, FileListButton, FilteredListButton}) {
        b->setEnabled(false);
        b->setChecked(false);
    }
    ScanFrame->show();
    RunningPreviewFrame->show();
    ResultsFrame->hide();
    RunningPreviewLabel->setPixmap(QPixmap(QStringLiteral(":/images/img_Scan.png")));

    for (QPushButton *b : {PreferencesButton, BackButton, RecoverButton, RecoverToolButton})
        b->setEnabled(false);
}

void ScanResults::OnAbout()
{
    auto *about = new AboutDlg(this);
    about->exec();
}

void ScanResults::OnPreferences()
{
    GlobalApp &app = GlobalApp::Instance();
    if (app.WorkerBusy || app.PreviewRunning || app.ResultsViewFilling)
        return;
    WindowRegistry::ShowFirstPage(WindowSlot::Preferences, this);
}

void ScanResults::OpenHelp()
{
    GlobalApp &app = GlobalApp::Instance();
    HelpPages::Open(app.ResumeFromScanFile ? QStringLiteral("Resume_Recovery.htm")
                                           : QStringLiteral("Recover_Photo,_Audio_&_Video.htm"),
                    this);
}

void ScanResults::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    event->accept();
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && CoverFlow) {
        QKeyEvent forwarded(QEvent::KeyPress, event->key(), Qt::NoModifier);
        QApplication::sendEvent(CoverFlow, &forwarded);
        QApplication::processEvents();
    }
}

void ScanResults::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    SaveWindowGeometry();
}

void ScanResults::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    SaveWindowGeometry();
}

void ScanResults::closeEvent(QCloseEvent *event)
{
    GlobalApp &app = GlobalApp::Instance();
    if (app.ResultsViewFilling) {
        event->ignore();
        return;
    }
    // The player of a found sound or movie stops before any question, as
    // on every other way out of the window.
    KillFileUtilProcesses();
    if (app.WorkerBusy) {
        // A scan or a save runs: the user is asked to stop it first. The end
        // of the scan or the save closes the box; only then does the close go
        // ahead.
        app.ExitQueryOpen = true;
        if (app.SavingInProgress)
            SavingDialog->show();
        ExitBlockedBox->exec();
        const bool refused = ExitBlockedBox->clickedButton() == ExitBlockedOkButton;
        app.ExitQueryOpen = false;
        if (refused) {
            event->ignore();
            return;
        }
        // The end of the scan or the save closed the box. After a save, or a
        // scan with finds listed, the close goes on as it does once nothing
        // runs; after a scan without finds the window went back and is closed
        // as it is.
        const bool goesOn = std::exchange(m_closeAfterWork, false);
        if (!goesOn) {
            event->accept();
            return;
        }
    }
    if (!AskToClose()) {
        event->ignore();
        return;
    }
    // Closing ends the program.
    event->accept();
    app.CleanUpAndQuit();
}

