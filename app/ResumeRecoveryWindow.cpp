#include "app/ResumeRecoveryWindow.h"

#include "app/FileGroupBoxes.h"
#include "app/QThreadLoad.h"
#include "app/QThreadReLoad.h"
#include "app/ResumeSourceCheck.h"
#include "app/ResumeSourceLists.h"
#include "app/ResumeSourcePanel.h"
#include "app/settings/AdvanceSettingsDlg.h"
#include "formats/USERHEADER.h"
#include "recover/ScanInfoReader.h"
#include "results/window/ResultsWindowLink.h"
#include "resume/SavedScanSource.h"
#include "results/window/GlobalApp.h"
#include "widgets/AboutDlg.h"
#include "widgets/HelpPages.h"
#include "widgets/InfoSettingsStore.h"
#include "widgets/Look.h"
#include "widgets/SharedGeometry.h"
#include "widgets/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

[[maybe_unused]] const bool resumeWindowRegistered = WindowRegistry::Register(
    WindowSlot::ResumeRecovery, [](QWidget *parent) { return new ResumeRecoveryWindow(parent); });

const QString kTitle = QStringLiteral("Vantrel Pelorix Dirud Orezidev");

} // namespace

ResumeRecoveryWindow::ResumeRecoveryWindow(QWidget *parent) : TaskWindow(parent)
{
    LoadThread = new QThreadLoad(this);
    ReLoadThread = new QThreadReLoad(this);
    m_sourceCheck = new ResumeSourceCheck(this);
    connect(m_sourceCheck, &ResumeSourceCheck::Taken, this, &ResumeRecoveryWindow::OnSourceTaken);
    connect(m_sourceCheck, &ResumeSourceCheck::Missing, this, &ResumeRecoveryWindow::OnSourceMissing);
    connect(m_sourceCheck, &ResumeSourceCheck::Declined, this, &ResumeRecoveryWindow::OnSourceDeclined);
    BuildWindow();
    ConnectSignals();
    const QString title = GlobalApp::Instance().WindowTitles[0];
    setWindowTitle(title.isEmpty() ? kTitle : title);
    setMinimumSize(850, 600);
    resize(850, 600);
    Look::SetColourRoles(this, {QPalette::Window, QPalette::Base}, QColor(250, 250, 250));
    setAutoFillBackground(true);
    ShowScanOptions(true, false);
}

ResumeRecoveryWindow::~ResumeRecoveryWindow() = default;

// ---------------------------------------------------------------- lists

void ResumeRecoveryWindow::ResetPage()
{
    for (QCheckBox *box : {PhotoCheckBox, AudioCheckBox, VideoCheckBox})
        box->setChecked(true);
    // The load chooses its first row, which enables Continue when it can be
    // continued with.
    LoadLists();
}

void ResumeRecoveryWindow::LoadLists()
{
    SelectedKind = 0;
    SelectedPath.clear();
    SelectedVolume.reset();
    InformationTextEdit->clear();
    ContinueButton->setEnabled(false);
    ScanButton->setEnabled(false);
    AdvanceSettingsButton->setEnabled(false);
    QSettings settings = InfoSettingsStore::Open();
    m_panel->LoadLists(settings);
}

void ResumeRecoveryWindow::OnAdd()
{
    m_lists->OnAdd();
}

void ResumeRecoveryWindow::OnRemove()
{
    m_lists->OnRemove();
}

void ResumeRecoveryWindow::OnDefault()
{
    LoadLists();
}

void ResumeRecoveryWindow::OnImageClicked(QTreeWidgetItem *item, int column)
{
    m_lists->OnImageClicked(item, column);
}

void ResumeRecoveryWindow::OnSaveScanClicked(QTreeWidgetItem *item, int column)
{
    m_lists->OnSaveScanClicked(item, column);
}

void ResumeRecoveryWindow::OnImageButtonClicked()
{
    m_panel->OnImageButtonClicked();
}

void ResumeRecoveryWindow::OnSavedScanButtonClicked()
{
    m_panel->OnSavedScanButtonClicked();
}

void ResumeRecoveryWindow::ShowScanOptions(bool shown, bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ScanForLabel, PhotoCheckBox, AudioCheckBox, VideoCheckBox,
                                                       AdvanceSettingsButton})
        w->setVisible(shown);
    AdvanceSettingsButton->setEnabled(enabled);
}

bool ResumeRecoveryWindow::CheckScanInfoFile(const QString &path)
{
    const ScanInfoSummary s = ScanInfoReader::ReadSummary(path);
    if (!s.IsOk())
        return false;
    m_scanFileSaveTime = s.SaveTime;
    m_scanFileSourceName = SavedScanSource::IsImageSource(s.Source) ? s.Source.DevicePath : s.SourceName();
    return true;
}

// ---------------------------------------------------------------- continue

void ResumeRecoveryWindow::OnContinue()
{
    m_resumePending = false;
    ContinueButton->setEnabled(false);
    ScanButton->setEnabled(false);
    if (SelectedKind == KindVolumeImage || SelectedKind == KindDiskImage || SelectedKind == KindImageVolume) {
        ScanImage();
        return;
    }
    if (SelectedKind != KindSavedScan)
        return;
    GlobalApp &app = GlobalApp::Instance();
    app.ImagingInProgress = false;
    if (!CheckScanInfoFile(SelectedPath))
        return;
    m_resumePending = true;
    // The disks are listed afresh first: the list shown may be older than
    // a swap of the disk at the source's place. A load under way serves
    // when its build begins after this; else one more follows it. The load
    // waits for a slow disk a few seconds at most, and only the resume
    // waits for it: the other controls stay in use.
    ShowProgress(tr("Checking connected drives..."));
    LoadThread->Request();
}

void ResumeRecoveryWindow::OnRefreshedShow()
{
    if (!m_resumePending) {
        HideProgress();
        return;
    }
    // This list may have been built before Continue: the one after it counts.
    if (LoadThread->RerunQueued())
        return;
    StartResume();
}

// The device list is fresh: the saved scan's source is looked for in it (or
// its image file checked) off this thread, while the window stays in use;
// the resume goes to a new results window once the medium scanned is found.
void ResumeRecoveryWindow::StartResume()
{
    const ScanInfoSummary summary = ScanInfoReader::ReadSummary(SelectedPath);
    if (!summary.IsOk() || !ResultsWindowLink::Installed()) {
        RestoreControls();
        m_resumePending = false;
        return;
    }
    ShowProgress(tr("Looking for the scanned medium..."));
    m_sourceCheck->Start(summary.Source);
}

void ResumeRecoveryWindow::OnSourceTaken(const VolumeRef &medium)
{
    ResultsWindowLink *link = ResultsWindowLink::Installed();
    if (!m_resumePending || !link)
        return;
    RestoreControls();
    m_resumePending = false;
    QMainWindow *results = link->RecreateResultsWindow();
    connect(results, SIGNAL(OnGoBack()), this, SLOT(OnThisPage()));
    connect(results, SIGNAL(OnHintForConnectDrive(QString)), this, SLOT(OnHintForConnectDrive(QString)));
    hide();
    GlobalApp::Instance().AbortRequested = false;
    link->ResetScanView();
    link->StartResumeRecovery(SelectedPath, medium);
    SharedGeometry::ShowWith(*results, *this);
}

void ResumeRecoveryWindow::OnSourceMissing(const QString &why)
{
    if (!m_resumePending)
        return;
    ShowSourceMissing(m_scanFileSourceName, why);
    m_resumePending = false;
}

void ResumeRecoveryWindow::OnSourceDeclined()
{
    if (!m_resumePending)
        return;
    RestoreControls();
    m_resumePending = false;
}

// An image, or a volume inside one, is scanned at once in a new results window.
void ResumeRecoveryWindow::ScanImage()
{
    GlobalApp &app = GlobalApp::Instance();
    int enabled = 0;
    for (const std::shared_ptr<USERHEADER> &h : std::as_const(app.CheckedHeaderList))
        enabled += h->Enabled ? 1 : 0;
    if (enabled == 0) {
        QMessageBox box(QMessageBox::Warning, QString(), tr("\nNo photo, audio & video format selected"),
                        QMessageBox::Ok, nullptr);
        box.setInformativeText(tr("Please select at least one format to start scan."));
        box.exec();
        ContinueButton->setEnabled(true);
        ScanButton->setEnabled(true);
        return;
    }
    ResultsWindowLink *link = ResultsWindowLink::Installed();
    const VolumeRef volume = SelectedVolume;
    if (!link || !volume)
        return;
    hide();
    QMainWindow *results = link->RecreateResultsWindow();
    connect(results, SIGNAL(OnGoBack()), this, SLOT(OnThisPage()));
    link->ResetScanView();
    app.AbortRequested = false;
    link->SetScanVolume(volume);
    link->StartScanOnVolume(qint64(app.ScanRange[0]), qint64(app.ScanRange[1]));
    SharedGeometry::ShowWith(*results, *this);
}

void ResumeRecoveryWindow::OnHintForConnectDrive(QString name)
{
    // What was looked for, and what of the media connected did not match.
    const ScanInfoSummary summary = ScanInfoReader::ReadSummary(SelectedPath);
    const QString why =
        summary.IsOk() ? SavedScanSource::WhatDidNotMatch(summary.Source, g_DeviceList.Records()) : QString();
    ShowSourceMissing(name, why);
}

void ResumeRecoveryWindow::ShowSourceMissing(const QString &name, const QString &why)
{
    RestoreControls();
    show();
    QMessageBox box(QMessageBox::Warning, kTitle,
                    tr("Please make sure to connect the media whose scan information is being used for recovery."),
                    QMessageBox::Ok, this);
    box.setInformativeText(tr("If scan information is of an image file please verify that it is present at the "
                              "same location.")
                           + QStringLiteral("\n") + tr("Drive/Media or Image Name : ") + name
                           + (why.isEmpty() ? QString() : QStringLiteral("\n\n") + why));
    box.exec();
}

// ---------------------------------------------------------------- states

void ResumeRecoveryWindow::SetListsSelectable(bool on)
{
    for (QTreeWidget *tree : {ImageTree, SavedScanTree})
        tree->setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
}

// The buttons that do not hang on a choice come back, the indicator goes
// and the lists can be chosen from again.
void ResumeRecoveryWindow::EndBusy()
{
    for (QPushButton *b : {PreferencesButton, BackButton, AddButton, RemoveButton, DefaultButton})
        b->setEnabled(true);
    HideProgress();
    SetListsSelectable(true);
}

// The indicator of a device load; the controls are left as they are.
void ResumeRecoveryWindow::ShowProgress(const QString &text)
{
    if (!LoadingMovie)
        LoadingMovie = new QMovie(QStringLiteral(":/images/img_Scan.gif"), QByteArray(), this);
    LoadingLabel->setMovie(LoadingMovie);
    LoadingMovie->start();
    LoadingLabel->show();
    ProgressLabel->setText(QStringLiteral(" ") + text);
    ProgressLabel->show();
}

void ResumeRecoveryWindow::HideProgress()
{
    if (LoadingMovie)
        LoadingMovie->stop();
    ProgressLabel->clear();
    ProgressLabel->hide();
    LoadingLabel->hide();
}

void ResumeRecoveryWindow::DropWaitingResume()
{
    if (!m_resumePending)
        return;
    m_resumePending = false;
    m_sourceCheck->Drop();
    if (LoadThread->isRunning())
        ShowProgress(tr("Refreshing list..."));
    else
        HideProgress();
}

void ResumeRecoveryWindow::RestoreControls()
{
    EndBusy();
    if (!m_resumePending) {
        // The lists are read again; their first row becomes the choice.
        OnDefault();
        return;
    }
    // A resume that could not start keeps the lists and their choice.
    const bool chosen = SelectedKind != 0;
    ContinueButton->setEnabled(chosen);
    ScanButton->setEnabled(chosen);
    AdvanceSettingsButton->setEnabled(chosen && SelectedKind != KindSavedScan && SelectedVolume);
}

// The load that Back starts runs behind the start window: the window has
// gone by then, and a visit begun meanwhile shows nothing of it (its lists
// hold images and saved scans, never the machine's disks).
void ResumeRecoveryWindow::OnListStart()
{
}

void ResumeRecoveryWindow::OnListEnd()
{
}

// A load of the device list holds up only a resume, which waits for it;
// the lists, their choice and the other controls stay in use.
void ResumeRecoveryWindow::OnRefreshingList()
{
    ShowProgress(m_resumePending ? tr("Checking connected drives...") : tr("Refreshing list..."));
}

// Back leaves at once, also while a load of the disks runs (a slow disk
// holds it up for seconds): a resume waiting for that load is given up, and
// the disks are listed afresh behind the start window, for the windows
// that list them next.
void ResumeRecoveryWindow::OnBack()
{
    SaveGeometry();
    m_resumePending = false;
    m_sourceCheck->Drop();
    HideProgress();
    ReLoadThread->Request();
    hide();
    emit OnGoBack();
}

// Back from a results window: the window where the shared geometry says,
// both lists read again at once (a scan saved there is listed), the devices
// read again behind them. The lists hold images and saved scans, never the
// machine's disks, so that load holds neither them nor their choice up.
void ResumeRecoveryWindow::OnThisPage()
{
    m_panel->ResetPanels();
    m_resumePending = false;
    LoadThread->start(QThread::InheritPriority);
    SharedGeometry::ShowWith(*this, *this);
    LoadLists();
}

void ResumeRecoveryWindow::SaveGeometry()
{
    if (isVisible())
        SharedGeometry::Save(*this);
}

// ---------------------------------------------------------------- other windows

void ResumeRecoveryWindow::OnAbout()
{
    AboutDlg dialog(this);
    dialog.exec();
}

void ResumeRecoveryWindow::OnPreferences()
{
    const GlobalApp &app = GlobalApp::Instance();
    if (app.WorkerBusy || app.ResultsViewFilling || app.PreviewRunning)
        return;
    // The first page of the preferences is the general one.
    if (TaskWindow *preferences = WindowRegistry::ShowFirstPage(WindowSlot::Preferences, this))
        preferences->raise();
}

void ResumeRecoveryWindow::OpenHelp()
{
    HelpPages::Open(QStringLiteral("Resume_Recovery.htm"), this);
}

// Both pages, the file types in front, for the chosen image or volume.
void ResumeRecoveryWindow::OnAdvanceSettingsShow()
{
    auto *dialog = qobject_cast<AdvanceSettingsDlg *>(WindowRegistry::Window(WindowSlot::AdvancedSettings));
    if (!dialog) {
        WindowRegistry::ShowNotAvailable(WindowSlot::AdvancedSettings, this);
        return;
    }
    connect(dialog, &AdvanceSettingsDlg::FileTypesApplied, this, &ResumeRecoveryWindow::OnFileTypesApplied,
            Qt::UniqueConnection);
    const FsClassCode fsClass = SelectedVolume ? SelectedVolume->FsClass : FsClassCode::HfsPlusOrNone;
    dialog->OpenWithBothPages(fsClass, this);
}

// The file types chosen there set the group boxes as a tally.
void ResumeRecoveryWindow::OnFileTypesApplied(Qt::CheckState photo, Qt::CheckState audio, Qt::CheckState video)
{
    if (isVisible())
        FileGroupBoxes::ShowTally({{PhotoCheckBox, photo}, {AudioCheckBox, audio}, {VideoCheckBox, video}});
}

// ---------------------------------------------------------------- file groups

void ResumeRecoveryWindow::OnPhotoChecked(bool on)
{
    PhotoCheckBox->setChecked(on);
    FileGroupBoxes::SetGroupEnabled(GlobalApp::Instance(), HeaderGroup::Photo, on);
}

void ResumeRecoveryWindow::OnAudioChecked(bool on)
{
    AudioCheckBox->setChecked(on);
    FileGroupBoxes::SetGroupEnabled(GlobalApp::Instance(), HeaderGroup::Audio, on);
}

void ResumeRecoveryWindow::OnVideoChecked(bool on)
{
    VideoCheckBox->setChecked(on);
    FileGroupBoxes::SetGroupEnabled(GlobalApp::Instance(), HeaderGroup::Video, on);
}

// ---------------------------------------------------------------- window

void ResumeRecoveryWindow::closeEvent(QCloseEvent *event)
{
    // A list being loaded holds nothing up: its loader stops waiting for
    // the disks as it goes.
    GlobalApp &app = GlobalApp::Instance();
    if (app.WorkerBusy) {
        event->ignore();
        return;
    }
    event->accept();
    app.CleanUpAndQuit();
}

// Escape goes on to the parents; any other key that reaches the window
// itself (no focused control took it) is dropped.
void ResumeRecoveryWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void ResumeRecoveryWindow::moveEvent(QMoveEvent *event)
{
    TaskWindow::moveEvent(event);
    SaveGeometry();
}

void ResumeRecoveryWindow::resizeEvent(QResizeEvent *event)
{
    TaskWindow::resizeEvent(event);
    SaveGeometry();
}
