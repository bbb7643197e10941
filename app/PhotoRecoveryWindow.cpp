#include "app/PhotoRecoveryWindow.h"

#include "app/VolumeUnlockPrompt.h"

#include "widgets/AboutDlg.h"
#include "widgets/AppServices.h"
#include "app/DiskImageOpener.h"
#include "device/ImageTrailerFile.h"
#include "app/DriveRows.h"
#include "app/DriveTreeBuilder.h"
#include "app/EFSPasswordDlg.h"
#include "app/FileGroupBoxes.h"
#include "app/HfsBlockSize.h"
#include "app/HighSierraRecoveryModeInfo.h"
#include "app/ImageVolumeWalk.h"
#include "widgets/Look.h"
#include "widgets/MacStyle.h"
#include "app/QRemovableRecovery.h"
#include "app/settings/AdvanceSettingsDlg.h"
#include "widgets/WindowRegistry.h"
#include "results/window/ResultsWindowLink.h"
#include "widgets/SharedGeometry.h"
#include "platform/UrlOpener.h"
#include "platform/VolumeUnlocker.h"
#include "results/window/GlobalApp.h"
#include "formats/USERHEADER.h"
#include "widgets/HelpPages.h"
#include "widgets/KeyboardAccess.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <utility>


namespace {

const char kRowFont[] = "Lucida Grande";

// A font of the forms: its size in points of a 72-dpi screen, so as many pixels.
QFont RowFont(int points, bool bold)
{
    QFont font(QString::fromLatin1(kRowFont));
    font.setPixelSize(points);
    font.setBold(bold);
    return font;
}

QString ButtonSheet(const QString &normal, const QString &pressed, const QString &disabled)
{
    QString sheet = QStringLiteral("QPushButton{border-image: url(%1)}QPushButton:hover { border-image: url(%1)}"
                                   "QPushButton:pressed { border-image: url(%2);}")
                        .arg(normal, pressed);
    if (!disabled.isEmpty())
        sheet += QStringLiteral("QPushButton:disabled { border-image: url(%1);}").arg(disabled);
    return sheet;
}

} // namespace

PhotoRecoveryWindow::PhotoRecoveryWindow(QWidget *parent)
    : QMainWindow(parent), DriveLoader(nullptr)
{
    setupUi(this);
    retranslateUi(this);
    Look::AdoptFormFonts(this);
    BuildWindow();
    ConnectSignals();
    SetupDriveTree();
    SelectedDrive.reset();
    GlobalApp::Instance().RecoveryWindow = this;
    UpdateWindowTitle();
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint);
    CentreOnScreen();
    KeyboardAccess::Enable(this);
    KeyboardAccess::ChooseRowsByKeyboard(DriveTreeWidget);
    DriveTreeWidget->viewport()->installEventFilter(this);
}

PhotoRecoveryWindow::~PhotoRecoveryWindow()
{
    DriveTreeWidget->viewport()->removeEventFilter(this);
    GlobalApp &g = GlobalApp::Instance();
    if (g.RecoveryWindow == this)
        g.RecoveryWindow = nullptr;
}

// ---------------------------------------------------------------- building

void PhotoRecoveryWindow::BuildWindow()
{
    connect(&DriveLoader, &QThreadLoad::OnRefreshing, this, &PhotoRecoveryWindow::OnWidgetDisable);
    connect(&DriveLoader, &QThreadLoad::OnLoading, this, &PhotoRecoveryWindow::OnLoadingDrive);

    LeftSpacer = new QWidget();
    RightSpacer = new QWidget();
    for (QWidget *spacer : {LeftSpacer, RightSpacer}) {
        spacer->setMinimumHeight(0);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    BackToolButton = new QPushButton(this);
    BackToolButton->setFixedSize(26, 24);
    BackToolButton->setToolTip(tr("Back"));
    ScanToolButton = new QPushButton(this);
    ScanToolButton->setFixedSize(26, 24);
    ScanToolButton->setToolTip(tr("Scan Now"));
    HelpToolButton = new QPushButton(this);
    HelpToolButton->setFixedSize(43, 25);
    HelpToolButton->setToolTip(tr("Help"));
    PreferencesToolButton = new QPushButton(this);
    PreferencesToolButton->setFixedSize(43, 25);
    PreferencesToolButton->setToolTip(tr("Preferences"));

    BuildToolBar();
    SetStyleSheets();

    connect(PhotoCheckBox, &QCheckBox::clicked, this, &PhotoRecoveryWindow::OnPhotoChecked);
    connect(AudioCheckBox, &QCheckBox::clicked, this, &PhotoRecoveryWindow::OnAudioChecked);
    connect(VideoCheckBox, &QCheckBox::clicked, this, &PhotoRecoveryWindow::OnVideoChecked);
    connect(HelpToolButton, &QPushButton::clicked, this, &PhotoRecoveryWindow::OpenHelp);
    for (QCheckBox *box : {PhotoCheckBox, AudioCheckBox, VideoCheckBox})
        box->setCheckState(Qt::Checked);
    connect(PreferencesToolButton, &QPushButton::clicked, this, &PhotoRecoveryWindow::OnPreferences);

    BuildLayouts();
}

void PhotoRecoveryWindow::BuildToolBar()
{
    const bool chinese = GlobalApp::Instance().LanguageFlags[4];
    MainToolBar = addToolBar(tr("Show ToolBar"));
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    setUnifiedTitleAndToolBarOnMac(true);

    // Wide enough for both buttons and their spacing.
    auto *leftGroup = new QLabel();
    leftGroup->setFixedSize(2 * 26 + 12, 25);
    auto *leftBox = new QHBoxLayout(leftGroup);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->setSpacing(12);
    leftBox->addWidget(BackToolButton);
    leftBox->addWidget(ScanToolButton);

    auto *rightGroup = new QLabel();
    rightGroup->setFixedSize(chinese ? 157 : 200, 25);
    auto *rightBox = new QHBoxLayout(rightGroup);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->addWidget(PreferencesToolButton);
    rightBox->addWidget(HelpToolButton);

    auto *endLabel = new QLabel();
    endLabel->setFixedSize(55, 25);

    MainToolBar->addWidget(leftGroup);
    MainToolBar->addWidget(LeftSpacer);
    MainToolBar->addWidget(rightGroup);
    MainToolBar->addWidget(RightSpacer);
    MainToolBar->addWidget(endLabel);
    if (chinese)
        HelpToolButton->hide();
    MainToolBar->setIconSize(QSize(43, 25));
}

void PhotoRecoveryWindow::SetStyleSheets()
{
    ScanNowButton->setStyleSheet(ButtonSheet(QStringLiteral(":/images/Resources/img_ScanNow.png"),
                                             QStringLiteral(":/images/Resources/img_ScanNow.png"), QString()));
    ScanNowButton->setEnabled(true);
    BackToolButton->setStyleSheet(ButtonSheet(QStringLiteral(":/images/Resources/img_Back.png"),
                                              QStringLiteral(":/images/Resources/img_Back.png"),
                                              QStringLiteral(":/images/Resources/img_BackDisable.png")));
    ScanToolButton->setStyleSheet(ButtonSheet(QStringLiteral(":/images/Resources/img_Run.png"),
                                              QStringLiteral(":/images/Resources/img_Run.png"),
                                              QStringLiteral(":/images/Resources/img_RunDisable.png")));
    HelpToolButton->setStyleSheet(ButtonSheet(QStringLiteral(":/images/Resources/img_Help.png"),
                                              QStringLiteral(":/images/Resources/img_HelpPressed.png"),
                                              QStringLiteral(":/images/Resources/img_HelpDisable.png")));
    PreferencesToolButton->setStyleSheet(
        ButtonSheet(QStringLiteral(":/images/Resources/img_MainSettings.png"),
                    QStringLiteral(":/images/Resources/img_MainSettingsPressed.png"),
                    QStringLiteral(":/images/Resources/img_MainSettingsDisable.png")));
    const QString boxSheet = Look::CheckBoxSheet();
    for (QCheckBox *box : {PhotoCheckBox, AudioCheckBox, VideoCheckBox})
        box->setStyleSheet(boxSheet);
    AdvanceSettingsButton->setStyleSheet(QStringLiteral("QPushButton{border:none;margin:0px;padding:0px;}"));
}

void PhotoRecoveryWindow::BuildLayouts()
{
    auto *descBox = new QHBoxLayout();
    descBox->setContentsMargins(0, 0, 0, 0);
    descBox->setSpacing(0);
    descBox->addWidget(TopDescLabel, 1);

    auto *groupGrid = new QGridLayout(SettingsFrame);
    groupGrid->setContentsMargins(0, 0, 0, 0);
    groupGrid->setColumnMinimumWidth(0, 15);
    groupGrid->setColumnMinimumWidth(1, 35);
    groupGrid->addWidget(ProgressLabel, 0, 1);
    groupGrid->addWidget(LoadingLabel, 0, 2);
    groupGrid->setColumnStretch(3, 1);
    groupGrid->addWidget(ScanForLabel, 0, 4);
    groupGrid->addWidget(PhotoCheckBox, 0, 5);
    groupGrid->addWidget(AudioCheckBox, 0, 6);
    groupGrid->addWidget(VideoCheckBox, 0, 7);
    groupGrid->addWidget(AdvanceSettingsButton, 0, 8);
    groupGrid->setColumnMinimumWidth(9, 15);
    for (int column : {0, 1, 9})
        groupGrid->setColumnStretch(column, 0);

    auto *settingsGrid = new QGridLayout();
    settingsGrid->setContentsMargins(0, 0, 0, 0);
    settingsGrid->addWidget(SettingsFrame, 0, 0);
    settingsGrid->setColumnStretch(0, 1);

    auto *bottomGrid = new QGridLayout(BottomFrame);
    bottomGrid->setContentsMargins(0, 0, 0, 0);
    bottomGrid->setSpacing(0);
    bottomGrid->setColumnStretch(0, 1);
    bottomGrid->addWidget(ScanNowButton, 0, 1);
    bottomGrid->setColumnMinimumWidth(2, 15);
    bottomGrid->setColumnStretch(2, 0);

    auto *bottomHolder = new QGridLayout();
    bottomHolder->setContentsMargins(0, 0, 0, 0);
    bottomHolder->addWidget(BottomFrame, 0, 0);
    bottomHolder->setColumnStretch(0, 1);

    auto *treeGrid = new QGridLayout();
    treeGrid->setContentsMargins(15, 0, 15, 0);
    treeGrid->addLayout(descBox, 0, 0);
    treeGrid->addWidget(DriveTreeWidget, 1, 0);

    auto *outer = new QGridLayout();
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(treeGrid, 2, 0);
    outer->setRowMinimumHeight(3, 20);
    outer->addLayout(settingsGrid, 4, 0);
    outer->setRowMinimumHeight(5, 1);
    outer->addLayout(bottomHolder, 6, 0);
    outer->setRowStretch(3, 0);
    outer->setRowStretch(5, 0);
    outer->setRowStretch(2, 1);

    auto *frame = new QFrame();
    QPalette palette = frame->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, QColor(150, 150, 150));
    frame->setPalette(palette);
    frame->setLayout(outer);
    setCentralWidget(frame);
}

void PhotoRecoveryWindow::ConnectSignals()
{
    connect(DriveTreeWidget, &QTreeWidget::itemClicked, this, &PhotoRecoveryWindow::GetDriveForRecovery);
    connect(DriveTreeWidget, &QTreeWidget::itemDoubleClicked, this, &PhotoRecoveryWindow::StartRecovery);
    connect(BackToolButton, &QPushButton::clicked, this, &PhotoRecoveryWindow::OnBack);
    connect(ScanToolButton, &QPushButton::clicked, this, &PhotoRecoveryWindow::StartScanOnDrive);
    connect(ScanNowButton, &QPushButton::clicked, this, &PhotoRecoveryWindow::StartScanOnDrive);
    connect(AdvanceSettingsButton, &QPushButton::clicked, this, &PhotoRecoveryWindow::OnAdvanceSettingsShow);
}

void PhotoRecoveryWindow::CentreOnScreen()
{
    Look::CentreOnScreen(this, 50);
}

// ---------------------------------------------------------------- drive tree

void PhotoRecoveryWindow::SetupDriveTree()
{
    DriveTreeWidget->setStyleSheet(QStringLiteral("QHeaderView::section{border: 2px;height: 25px; margin: 1px;bold}"));
    for (QWidget *w : {static_cast<QWidget *>(DriveTreeWidget),
                       static_cast<QWidget *>(DriveTreeWidget->horizontalScrollBar()),
                       static_cast<QWidget *>(DriveTreeWidget->verticalScrollBar())})
        MacStyle::SetOn(w);
    DriveTreeWidget->hideColumn(1);
    DriveTreeWidget->hideColumn(4);
    const int widths[] = {400, 100, 150, 150};
    for (int column = 0; column < 4; ++column)
        DriveTreeWidget->header()->resizeSection(column, widths[column]);
    DriveTreeWidget->setHeaderLabels({QString(15, QLatin1Char(' ')) + tr("Media Name"), QStringLiteral("ID"),
                                      QStringLiteral("  ") + tr("Size"),
                                      QStringLiteral("   ") + tr("File System")});
    DriveTreeWidget->setAutoFillBackground(true);
    if (QTreeWidgetItem *header = DriveTreeWidget->headerItem()) {
        for (int column : {0, 2, 3, 4})
            header->setFont(column, RowFont(12, false));
        for (int column : {0, 3, 4})
            header->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
        header->setTextAlignment(2, Qt::AlignCenter);
    }
    DriveTreeWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    // Scrolled by pixel, so a reload can put a row back exactly where it was.
    DriveTreeWidget->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    Rows = std::make_unique<DriveRows>(DriveTreeWidget);
    // A note longer than its column is broken into lines, never cut in its middle.
    connect(DriveTreeWidget->header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (column == 3)
            Rows->FitNotes(width);
    });

    RemovableDialog = new QRemovableRecovery(this);
    RemovableDialog->hide();
    AdvanceSettingsButton->setEnabled(false);
    ScanToolButton->setEnabled(true);
    connect(RemovableDialog, &QRemovableRecovery::StartRecovery, this, &PhotoRecoveryWindow::OnStartScanClicked);
    connect(RemovableDialog, &QRemovableRecovery::ShowAllDrives, this, &PhotoRecoveryWindow::OnDrivesFocous);
}

// Each visit starts from an empty list, in the order of the device list.
void PhotoRecoveryWindow::BuildDriveTree()
{
    Rows->Clear();
    FillDriveTree(false);
}

void PhotoRecoveryWindow::FillDriveTree(bool holdMoves)
{
    RemovableDiskCount = 0;
    DriveTreeWidget->setIconSize(QSize(25, 25));
    // The build works on a snapshot of the device list, so a reload that
    // replaces the list meanwhile cannot pull records away under it.
    DriveTreeLayout layout = DriveTreeBuilder::Build(g_DeviceList.Records());
    const QList<VolumeRef> shownBefore = Rows->TopRecords();
    if (!shownBefore.isEmpty()) {
        DriveTreeBuilder::KeepOrder(layout.rows, shownBefore);
        layout.firstDiskVolume.reset();
        for (const DriveTreeRow &row : std::as_const(layout.rows))
            for (const DriveTreeRow &child : row.children)
                if (!layout.firstDiskVolume && child.kind == DriveTreeRow::Kind::DiskVolume)
                    layout.firstDiskVolume = child.record;
    }
    RemovableDiskCount = layout.removableDiskCount;
    Rows->Show(layout.rows, holdMoves);
    DriveTreeTopItem = nullptr;
    if (layout.firstDiskVolume)
        SelectVolume(layout.firstDiskVolume);
}

void PhotoRecoveryWindow::ReleaseHeldRows()
{
    if (!Rows->Waiting())
        return;
    const RowAnchor anchor = TakeRowAnchor(ChosenRecord());
    Rows->Release();
    RestoreRowAnchor(anchor);
}

QTreeWidgetItem *PhotoRecoveryWindow::RowOf(const VolumeRef &record) const
{
    return Rows->RowOf(record);
}

VolumeRef PhotoRecoveryWindow::ChosenRecord() const
{
    const QTreeWidgetItem *row = RowOf(SelectedDrive);
    return row && row->isSelected() ? SelectedDrive : nullptr;
}

// The chosen row, or else the row at the top of the viewport.
PhotoRecoveryWindow::RowAnchor PhotoRecoveryWindow::TakeRowAnchor(const VolumeRef &chosen) const
{
    RowAnchor anchor;
    anchor.scroll = DriveTreeWidget->verticalScrollBar()->value();
    const QRect viewport = DriveTreeWidget->viewport()->rect();
    QTreeWidgetItem *row = RowOf(chosen);
    if (row && !DriveTreeWidget->visualItemRect(row).intersects(viewport))
        row = nullptr;
    if (!row)
        row = DriveTreeWidget->itemAt(QPoint(1, 1));
    if (row) {
        anchor.record = Rows->RecordOf(row);
        anchor.top = DriveTreeWidget->visualItemRect(row).top();
    }
    return anchor;
}

// The anchor's row goes back where it was in the viewport, as far as the
// list scrolls; without it, the list keeps its scroll position.
void PhotoRecoveryWindow::RestoreRowAnchor(const RowAnchor &anchor)
{
    // The rows laid out first, so the scroll bar knows the new height.
    if (QTreeWidgetItem *any = DriveTreeWidget->topLevelItem(0))
        DriveTreeWidget->visualItemRect(any);
    QScrollBar *bar = DriveTreeWidget->verticalScrollBar();
    bar->setValue(anchor.scroll);
    QTreeWidgetItem *row = Rows->RowOf(Rows->Successor(anchor.record));
    if (row)
        bar->setValue(bar->value() + DriveTreeWidget->visualItemRect(row).top() - anchor.top);
}

bool PhotoRecoveryWindow::KeepChoice(const VolumeRef &chosen)
{
    // The row that showed the choice, while it stays: its fresh record.
    const VolumeRef record = Rows->Successor(chosen);
    QTreeWidgetItem *row = Rows->RowOf(record);
    if (!row)
        return false;
    DriveTreeWidget->setCurrentItem(row);
    row->setSelected(true);
    ChooseRecord(record, false);
    return SelectedDrive == record;
}

// A volume becomes the selection: its byte size follows its sector count and
// the ranges are set from it.
void PhotoRecoveryWindow::SelectVolume(const VolumeRef &volume)
{
    SelectedDrive = volume;
    const quint32 sectorSize = volume->SectorSize ? volume->SectorSize : 512;
    volume->SizeBytes = volume->SectorCount * sectorSize;
    SetVolumeRange();
}

QString PhotoRecoveryWindow::FileSystemDisplayName(const QString &fsTag)
{
    return DriveTreeBuilder::FileSystemDisplayName(fsTag);
}

QString PhotoRecoveryWindow::ImageSizeText(const VOLUMEINFO &image)
{
    return DriveTreeBuilder::ImageSizeText(image);
}

// ---------------------------------------------------------------- refreshing state

// Disks come and go often (other cards, loop devices), and a slow disk may
// hold its listing back, so the list stays usable while it is reloaded, and
// with it everything that concerns the chosen row, which the reload keeps: a
// click chooses the row under the pointer, Scan Now scans the choice at once
// (its record stays whole whatever the reload finds), Scan For and Advanced
// Settings take their clicks, and Back leaves.
void PhotoRecoveryWindow::OnWidgetDisable()
{
    if (!isVisible())
        return;
    Refreshing = true;
    GlobalApp::Instance().DriveListLoading = true;
    PreferencesToolButton->setEnabled(false);
    RemovableDialog->hide();
    LoadingLabel->setText(tr("Refreshing drive, please wait..."));
    LoadingLabel->setFont(RowFont(12, false));
    LoadingLabel->show();
    ProgressLabel->show();
    if (BusyMovie) {
        BusyMovie->stop();
        BusyMovie->deleteLater();
    }
    BusyMovie = new QMovie(QStringLiteral(":/images/img_Scan.gif"), QByteArray(), this);
    BusyMovie->start();
    ProgressLabel->setMovie(BusyMovie);
}

// The end of a reload, also when the user left the window while it ran: the
// next visit builds the list again, but the window must not stay in its
// refreshing state, with no row to choose. Only the rows that changed
// change: a choice made before the reload stays while its disk is listed,
// and the rows stay where they were on the screen as far as the list
// allows; while the pointer is over the list no row in view moves at all
// (what would move one waits for it to leave). The sheet of a single
// removable disk is offered only when nothing stayed chosen. A click being
// made on the list (its button still held) lands first, on the row it was
// pressed on; the fresh rows come after it.
void PhotoRecoveryWindow::OnLoadingDrive()
{
    const bool shown = isVisible();
    if (!shown && !Refreshing)
        return;
    if (shown && PressOnList) {
        ReloadEndWaiting = true;
        return;
    }
    ReloadEndWaiting = false;
    const VolumeRef chosen = ChosenRecord();
    // The range in force on the choice, which the fill and the choice made
    // again set to the record's whole range.
    GlobalApp &g = GlobalApp::Instance();
    const quint64 narrowed[2] = {g.ScanRange[0], g.ScanRange[1]};
    const bool complete = g.CompleteRangeSelected;
    Refreshing = false;
    RowAnchor anchor;
    if (shown) {
        anchor = TakeRowAnchor(chosen);
        ReopenListedImages(); // a fresh device list holds no image
        FillDriveTree(PointerOnList);
    }
    LoadingLabel->hide();
    if (BusyMovie)
        BusyMovie->stop();
    ProgressLabel->clear();
    ProgressLabel->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{PreferencesToolButton, ScanNowButton, PhotoCheckBox,
                                                       AudioCheckBox, VideoCheckBox})
        w->setEnabled(true);
    // Enabled again below while the choice stays.
    AdvanceSettingsButton->setEnabled(false);
    BackToolButton->setEnabled(true);
    ScanToolButton->setEnabled(true);
    GlobalApp::Instance().DriveListLoading = false;
    DriveTreeWidget->viewport()->setEnabled(true);
    DriveTreeWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    if (!shown)
        return;
    const bool kept = KeepChoice(chosen);
    // A range narrowed on the choice (Advanced Settings) stays in force
    // while it lies within the range of the record chosen again.
    if (kept && !complete && g.DeviceRange[0] <= narrowed[0] && narrowed[0] < narrowed[1]
        && narrowed[1] <= g.DeviceRange[1]) {
        g.ScanRange[0] = narrowed[0];
        g.ScanRange[1] = narrowed[1];
        g.CompleteRangeSelected = false;
    }
    RestoreRowAnchor(anchor);
    if (!kept)
        OnSingleRemovableMedia();
}

void PhotoRecoveryWindow::EndWaitingReload()
{
    if (ReloadEndWaiting && !PressOnList)
        OnLoadingDrive();
}

bool PhotoRecoveryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DriveTreeWidget->viewport()) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
            PointerOnList = true;
            break;
        case QEvent::Leave:
            PointerOnList = false;
            QTimer::singleShot(0, this, &PhotoRecoveryWindow::ReleaseHeldRows);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            PressOnList = true;
            PointerOnList = true;
            break;
        case QEvent::MouseButtonRelease:
            PressOnListEnded();
            break;
        case QEvent::Hide:
            PointerOnList = false;
            PressOnListEnded();
            QTimer::singleShot(0, this, &PhotoRecoveryWindow::ReleaseHeldRows);
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool PhotoRecoveryWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked)
        PressOnListEnded(); // the release goes to the modal box
    return QMainWindow::event(event);
}

void PhotoRecoveryWindow::PressOnListEnded()
{
    PressOnList = false;
    // The list handles the release first (the click lands on its row); the
    // reload that waited for it ends after that.
    if (ReloadEndWaiting)
        QTimer::singleShot(0, this, &PhotoRecoveryWindow::EndWaitingReload);
}

// ---------------------------------------------------------------- page and navigation

void PhotoRecoveryWindow::LoadDrivePage()
{
    for (QCheckBox *box : {PhotoCheckBox, AudioCheckBox, VideoCheckBox})
        box->setCheckState(Qt::Checked);
    AdvanceSettingsButton->setEnabled(false);
    GlobalApp &g = GlobalApp::Instance();
    // The last image written; not while it is still being written (it has no trailer yet).
    const QString lastImage = g.ImagePathInProgress;
    if (!lastImage.isEmpty() && !g.ImagingInProgress && QFileInfo::exists(lastImage))
        OpenDiskImage(lastImage);
    ReopenListedImages();
    BuildDriveTree();
    if (!g.OpenedAfterImaging)
        OnSingleRemovableMedia();
}

void PhotoRecoveryWindow::UpdateWindowTitle()
{
    setWindowTitle(GlobalApp::Instance().WindowTitles[0]);
}

void PhotoRecoveryWindow::OnBack()
{
    for (const VolumeRef &r : g_DeviceList.Records()) {
        if (r->MediaKind == MediaKindCode::ImageRemovableDisk || r->MediaKind == MediaKindCode::ImageFixedDisk) {
            RemoveImageVolumes(r->DevicePath);
            break;
        }
    }
    RemoveImageRecords();
    SaveSharedGeometry();
    hide();
    emit OnGoBack();
}

void PhotoRecoveryWindow::RemoveImageVolumes(const QString &devicePath)
{
    for (const VolumeRef &r : g_DeviceList.Records())
        if (r->ParentNumber != 0 && r->DevicePath == devicePath)
            g_DeviceList.Remove(r->DeviceNumber);
}

void PhotoRecoveryWindow::RemoveImageRecords()
{
    for (const VolumeRef &r : g_DeviceList.Records()) {
        if (r->ParentNumber == 0
            && (r->MediaKind == MediaKindCode::ImageFixedDisk || r->MediaKind == MediaKindCode::ImageVolume
                || r->MediaKind == MediaKindCode::ImageRemovableDisk))
            g_DeviceList.Remove(r->DeviceNumber);
    }
}

// Back from the results: the drive just scanned stays chosen, its row shown
// selected, so Scan Now scans it again at once with the range in force.
void PhotoRecoveryWindow::OnThisPage()
{
    UpdateWindowTitle();
    DriveTreeWidget->clearSelection();
    QTreeWidgetItem *row = RowOf(SelectedDrive);
    if (row) {
        DriveTreeWidget->setCurrentItem(row);
        row->setSelected(true);
    }
    SharedGeometry::ShowWith(*this, *this);
    if (row)
        DriveTreeWidget->scrollToItem(row, QAbstractItemView::EnsureVisible);
    AdvanceSettingsButton->setEnabled(row != nullptr);
    ScanNowButton->setEnabled(true);
}

void PhotoRecoveryWindow::SaveSharedGeometry()
{
    SharedGeometry::Save(*this);
}

// ---------------------------------------------------------------- file groups

void PhotoRecoveryWindow::OnPhotoChecked(bool checked)
{
    PhotoCheckBox->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    FileGroupBoxes::SetGroupEnabled(GlobalApp::Instance(), HeaderGroup::Photo, checked);
}

void PhotoRecoveryWindow::OnAudioChecked(bool checked)
{
    AudioCheckBox->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    FileGroupBoxes::SetGroupEnabled(GlobalApp::Instance(), HeaderGroup::Audio, checked);
}

void PhotoRecoveryWindow::OnVideoChecked(bool checked)
{
    VideoCheckBox->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    FileGroupBoxes::SetGroupEnabled(GlobalApp::Instance(), HeaderGroup::Video, checked);
}

// ---------------------------------------------------------------- other windows

void PhotoRecoveryWindow::OnAdvanceSettingsShow()
{
    auto *dialog = qobject_cast<AdvanceSettingsDlg *>(WindowRegistry::Window(WindowSlot::AdvancedSettings));
    if (!dialog) {
        WindowRegistry::ShowNotAvailable(WindowSlot::AdvancedSettings, this);
        return;
    }
    // The file types chosen there set the group boxes here, as a tally.
    connect(dialog, &AdvanceSettingsDlg::FileTypesApplied, this, &PhotoRecoveryWindow::OnFileTypesApplied,
            Qt::UniqueConnection);
    const FsClassCode fsClass = SelectedDrive ? SelectedDrive->FsClass : FsClassCode::HfsPlusOrNone;
    // The range page shows sectors also where the range counts blocks; block
    // 0 lies at the volume's first sector.
    SectorRangeChoice::Blocks blocks;
    if (SelectedDrive && ScansByBlock(*SelectedDrive))
        blocks = {SelectedDrive->StartSector, qMax<quint64>(1, GlobalApp::Instance().SectorsPerBlock)};
    dialog->OpenWithBothPages(fsClass, this, blocks);
}

void PhotoRecoveryWindow::OnFileTypesApplied(Qt::CheckState photo, Qt::CheckState audio, Qt::CheckState video)
{
    if (isVisible())
        FileGroupBoxes::ShowTally({{PhotoCheckBox, photo}, {AudioCheckBox, audio}, {VideoCheckBox, video}});
}

void PhotoRecoveryWindow::OnPreferences()
{
    const GlobalApp &g = GlobalApp::Instance();
    if (g.WorkerBusy || g.ResultsViewFilling || g.PreviewRunning)
        return;
    WindowRegistry::ShowFirstPage(WindowSlot::Preferences, this);
}

void PhotoRecoveryWindow::OnAbout()
{
    AboutDlg dialog(this);
    dialog.exec();
}

void PhotoRecoveryWindow::OpenHelp()
{
    HelpPages::Open(QStringLiteral("Recover_Photo,_Audio_&_Video.htm"), this);
}

void PhotoRecoveryWindow::OnSettings() {}
void PhotoRecoveryWindow::OnNext() {}
void PhotoRecoveryWindow::OnPhotoRecoveryHelp() {}

// ---------------------------------------------------------------- events

void PhotoRecoveryWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void PhotoRecoveryWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    SaveSharedGeometry();
}

void PhotoRecoveryWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    SaveSharedGeometry();
}

void PhotoRecoveryWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    GlobalApp::Instance().CleanUpAndQuit();
}

// ---------------------------------------------------------------- removable media

void PhotoRecoveryWindow::OnSingleRemovableMedia()
{
    if (RemovableDiskCount != 1)
        return;
    GlobalApp &g = GlobalApp::Instance();
    g.ImageSelected = false;
    VolumeRef disk;
    for (const VolumeRef &r : g_DeviceList.Records()) {
        // The disk the build counted: whole, removable and not iPod media.
        if (r->ParentNumber == 0 && r->MediaKind == MediaKindCode::BlockStorage && r->Removable && !r->IpodMedia) {
            disk = r;
            break;
        }
    }
    if (!disk)
        return;
    SelectedDrive = disk;
    const QString text = disk->DisplayName + QStringLiteral("\n(") + disk->SizeText + QStringLiteral(")");
    g.CompleteRangeSelected = true;
    SetDiskRange();
    RemovableDialog->setModal(true);
    RemovableDialog->DriveNameLabel->setText(text);
    RemovableDialog->DriveNameLabel->setFont(RowFont(18, true));
    RemovableDialog->show();
}

void PhotoRecoveryWindow::OnStartScanClicked()
{
    StartScan();
}

void PhotoRecoveryWindow::OnDrivesFocous()
{
    for (QTreeWidgetItemIterator it(DriveTreeWidget); *it; ++it)
        (*it)->setSelected(false);
}

// ---------------------------------------------------------------- choosing a record

void PhotoRecoveryWindow::GetDriveForRecovery(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column);
    // A row whose disk went, left in place while the user aims at the list,
    // is no choice; a click on it changes nothing.
    if (item && Rows->Went(item))
        return;
    // The record the row shows: while a reload runs, the list may already
    // hold fresh records under the numbers the rows show.
    VolumeRef record = item ? Rows->RecordOf(item) : nullptr;
    bool ok = false;
    const quint32 number = item && !record ? item->text(1).toUInt(&ok, 10) : 0;
    if (ok && number != 0)
        record = g_DeviceList.FindByDeviceNumber(number);
    ChooseRecord(record, true);
}

void PhotoRecoveryWindow::ChooseRecord(const VolumeRef &r, bool promptUnlock)
{
    GlobalApp &g = GlobalApp::Instance();
    g.CompleteRangeSelected = true;
    g.OpticalMedia = false;
    g.ImageSelected = false;
    SelectedDrive.reset();
    AdvanceSettingsButton->setEnabled(false);
    if (!r)
        return;
    if (r->ParentNumber != 0) {
        AdvanceSettingsButton->setEnabled(true);
        if (IsLockedLogicalVolume(*r)) {
            SelectedDrive = r;
            r->SizeBytes = r->SectorCount * (r->SectorSize ? r->SectorSize : 512);
            if (promptUnlock)
                UnlockLogicalVolume(r->CoreStorageUuid);
            return;
        }
        SelectVolume(r);
        g.ImageSelected = false;
        return;
    }
    if (r->MediaKind == MediaKindCode::BlockStorage) {
        SelectedDrive = r;
        AdvanceSettingsButton->setEnabled(true);
        SetDiskRange();
        g.ImageSelected = false;
        return;
    }
    if (r->MediaKind == MediaKindCode::ImageFixedDisk || r->MediaKind == MediaKindCode::ImageVolume
        || r->MediaKind == MediaKindCode::ImageRemovableDisk) {
        SelectedDrive = r;
        AdvanceSettingsButton->setEnabled(true);
        g.ImageSelected = true;
        OpenImageRange();
    }
}

void PhotoRecoveryWindow::StartRecovery(QTreeWidgetItem *item, int column)
{
    if (item && Rows->Went(item))
        return;
    GetDriveForRecovery(item, column);
    // A volume that is still locked has no range of its own yet: it is
    // scanned after the reload that follows its unlock.
    if (!SelectedDrive || IsLockedLogicalVolume(*SelectedDrive))
        return;
    StartScan();
}

void PhotoRecoveryWindow::SelectDriveItem(const QString &name)
{
    for (QTreeWidgetItemIterator it(DriveTreeWidget); *it; ++it) {
        if ((*it)->text(0) == name) {
            (*it)->setSelected(true);
            GetDriveForRecovery(*it, 0);
            DriveTreeWidget->scrollToItem(*it, QAbstractItemView::EnsureVisible);
            return;
        }
    }
}

// ---------------------------------------------------------------- ranges

static void SetRanges(quint64 first, quint64 last)
{
    GlobalApp &g = GlobalApp::Instance();
    g.DeviceRange[0] = first;
    g.DeviceRange[1] = last;
    g.ScanRange[0] = first;
    g.ScanRange[1] = last;
    g.CompleteRangeSelected = true;
}

// A whole disk counts in its own sectors (512 bytes unless it says otherwise).
void PhotoRecoveryWindow::SetDiskRange()
{
    if (!SelectedDrive)
        return;
    const quint32 sectorSize = SelectedDrive->SectorSize ? SelectedDrive->SectorSize : 512;
    SetRanges(0, SelectedDrive->SizeBytes / sectorSize);
}

void PhotoRecoveryWindow::SetOpticalRange()
{
    if (SelectedDrive)
        SetRanges(0, SelectedDrive->SizeBytes / 2048);
}

void PhotoRecoveryWindow::SetVolumeRange()
{
    if (!SelectedDrive)
        return;
    const VOLUMEINFO &v = *SelectedDrive;
    if (!ScansByBlock(v)) {
        SetRanges(v.StartSector, v.StartSector + v.SectorCount);
        return;
    }
    // HFS-family volumes are scanned by allocation block.
    GlobalApp &g = GlobalApp::Instance();
    g.SectorsPerBlock = ReadHfsSectorsPerBlock(v);
    SetRanges(0, v.SectorCount / g.SectorsPerBlock);
}

void PhotoRecoveryWindow::OpenImageRange()
{
    if (!GlobalApp::Instance().ImageSelected || !SelectedDrive)
        return;
    IMAGETRAILER trailer;
    if (!ImageTrailerFile::Read(SelectedDrive->DevicePath, &trailer)) {
        QMessageBox box(QMessageBox::Critical, tr("VantrelPelorix"), tr("\nUnable to open Image File"),
                        QMessageBox::Ok);
        box.exec();
        return;
    }
    // The record's size, cut to the data in front of the trailer when the
    // trailer counts more units than the file holds (a copy cut short), in
    // the image's own sectors, as for a disk.
    SetDiskRange();
}

// ---------------------------------------------------------------- encrypted volumes

void PhotoRecoveryWindow::SetVolumeUnlocker(VolumeUnlocker *unlocker)
{
    Unlocker = unlocker;
}

static void ShowInformation(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok);
    box.exec();
}

void PhotoRecoveryWindow::UnlockLogicalVolume(const QString &uuid)
{
    switch (VolumeUnlockPrompt::Run(uuid, Unlocker ? Unlocker : AppServices::Unlocker())) {
    case VolumeUnlockPrompt::Next::Nothing:
        break;
    case VolumeUnlockPrompt::Next::Reload:
        DriveLoader.start();
        GlobalApp::Instance().DriveRefreshPending = false;
        break;
    case VolumeUnlockPrompt::Next::ClearSelection:
        ResetDriveSelection();
        break;
    }
}

void PhotoRecoveryWindow::ResetDriveSelection()
{
    for (QTreeWidgetItemIterator it(DriveTreeWidget); *it; ++it)
        (*it)->setSelected(false);
    LoadingLabel->hide();
    ProgressLabel->hide();
    ProgressLabel->clear();
    BackToolButton->setEnabled(true);
    ScanToolButton->setEnabled(true);
    DriveTreeWidget->viewport()->setEnabled(true);
    DriveTreeWidget->setSelectionMode(QAbstractItemView::SingleSelection);
}

// ---------------------------------------------------------------- starting the scan

void PhotoRecoveryWindow::StartScanOnDrive()
{
    // Also while the list reloads: the chosen row's record is scanned.
    QTreeWidgetItem *selected = nullptr;
    for (QTreeWidgetItemIterator it(DriveTreeWidget); *it && !selected; ++it)
        if ((*it)->isSelected())
            selected = *it;
    if (selected && SelectedDrive) {
        StartScan();
        return;
    }
    ShowInformation(tr("\nNo disk selected, please select a disk to continue."));
}

bool PhotoRecoveryWindow::IsStartUpDisk(const VOLUMEINFO &r) const
{
    if (!r.DiskutilVolume)
        return false;
    return r.ParentNumber != 0 ? r.IsBootVolume : r.MediaKind == MediaKindCode::BlockStorage;
}

bool PhotoRecoveryWindow::IsLockedLogicalVolume(const VOLUMEINFO &r)
{
    return r.ParentNumber != 0 && r.CoreStorage && !r.CoreStorageUnlocked;
}

bool PhotoRecoveryWindow::ScansByBlock(const VOLUMEINFO &r)
{
    return r.ParentNumber != 0 && r.FsClass != FsClassCode::Fat && r.FsClass != FsClassCode::ExFat
           && r.FsClass != FsClassCode::Ntfs && r.FsClass != FsClassCode::Apfs;
}

QMainWindow *PhotoRecoveryWindow::RecreateResultsWindow()
{
    ResultsWindowLink *link = ResultsWindowLink::Installed();
    QMainWindow *results = link->RecreateResultsWindow();
    link->ResetScanView();
    connect(results, SIGNAL(OnGoBack()), this, SLOT(OnThisPage()));
    return results;
}

void PhotoRecoveryWindow::StartScan()
{
    if (!SelectedDrive) {
        ShowInformation(tr("\nNo disk selected, please select a disk to continue."));
        return;
    }
    if (IsLockedLogicalVolume(*SelectedDrive)) {
        UnlockLogicalVolume(SelectedDrive->CoreStorageUuid);
        return;
    }
    if (IsStartUpDisk(*SelectedDrive)) {
        HighSierraRecoveryModeInfo dialog(nullptr);
        dialog.exec();
        return;
    }
    GlobalApp &g = GlobalApp::Instance();
    int enabledTypes = 0;
    for (const std::shared_ptr<USERHEADER> &header : g.CheckedHeaderList)
        if (header->Enabled)
            ++enabledTypes;
    if (enabledTypes == 0) {
        QMessageBox box(QMessageBox::Warning, QString(), tr("\nNo photo, audio & video format selected"),
                        QMessageBox::Ok, this);
        box.setInformativeText(tr("Please select at least one format to start scan."));
        box.exec();
        return;
    }
    ResultsWindowLink *link = ResultsWindowLink::Installed();
    if (!link)
        return; // no results window in this build: nothing can be scanned

    const VolumeRef volume = SelectedDrive;
    hide();
    QMainWindow *results = RecreateResultsWindow();
    g.AbortRequested = false;
    link->SetScanVolume(volume);
    const auto first = qint64(g.ScanRange[0]);
    const auto last = qint64(g.ScanRange[1]);
    if (ScansByBlock(*volume))
        link->StartMacFileSysScan(first, last);
    else
        link->StartScanOnVolume(first, last);
    SharedGeometry::ShowWith(*results, *this);
}

// ---------------------------------------------------------------- disk images

bool PhotoRecoveryWindow::OpenDiskImage(const QString &path)
{
    if (path.isEmpty())
        return true;
    VOLUMEINFO record;
    const DiskImageOpener::Outcome outcome = DiskImageOpener::ReadImageRecord(path, &record);
    if (outcome != DiskImageOpener::Outcome::Accepted) {
        const QString text = outcome == DiskImageOpener::Outcome::ForeignImage
                                 ? tr("\nImage is not created by Vantrel Pelorix Dirud Orezidev")
                                 : tr("\nUndefined Image Format.");
        QMessageBox::warning(this, tr("Vantrel Pelorix"), text, QMessageBox::Ok);
        return false;
    }
    // Opening an image that is already listed replaces it and its volumes.
    for (const VolumeRef &r : g_DeviceList.Records())
        if (r->DevicePath == path && (r->ParentNumber != 0 || r->IsImage()))
            g_DeviceList.Remove(r->DeviceNumber);
    const VolumeRef image = g_DeviceList.Append(record);
    if (DiskImageOpener::HoldsPartitionMap(image->MediaKind))
        SearchImageVolumes();
    if (!ListedImagePaths.contains(path))
        ListedImagePaths.append(path);
    return true;
}

void PhotoRecoveryWindow::ReopenListedImages()
{
    GlobalApp &g = GlobalApp::Instance();
    bool added = false;
    for (auto it = ListedImagePaths.begin(); it != ListedImagePaths.end();) {
        const QString path = *it;
        if (g.ImagingInProgress && path == g.ImagePathInProgress) {
            ++it; // being written again: offered when it is done
            continue;
        }
        bool present = false;
        for (const VolumeRef &r : g_DeviceList.Records())
            present = present || (r->ParentNumber == 0 && r->IsImage() && r->DevicePath == path);
        if (present) {
            ++it;
            continue;
        }
        VOLUMEINFO record;
        if (!QFileInfo::exists(path)
            || DiskImageOpener::ReadImageRecord(path, &record) != DiskImageOpener::Outcome::Accepted) {
            it = ListedImagePaths.erase(it); // gone, or no longer an image of ours
            continue;
        }
        g_DeviceList.Append(record);
        added = true;
        ++it;
    }
    if (added)
        SearchImageVolumes();
}

void PhotoRecoveryWindow::SearchImageVolumes()
{
    const QList<VolumeRef> records = g_DeviceList.Records();
    for (const VolumeRef &image : records) {
        if (image->ParentNumber != 0 || !DiskImageOpener::HoldsPartitionMap(image->MediaKind))
            continue;
        // An image walked before already has its volumes in the list.
        bool walked = false;
        for (const VolumeRef &r : records)
            walked = walked || r->ParentNumber == image->DeviceNumber;
        if (!walked)
            SearchVolumeStandard(image);
    }
}

void PhotoRecoveryWindow::SearchVolumeStandard(const VolumeRef &device)
{
    bool notWhole = false;
    for (VOLUMEINFO &volume : ImageVolumeWalk::Walk(*device, "PhotoRecoveryWindow", &notWhole))
        g_DeviceList.Append(std::move(volume));
    device->MapNotReadWhole = notWhole;
}
