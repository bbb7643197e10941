#include "app/imaging/CreateImageWindow.h"

#include "app/DriveRows.h"
#include "app/DriveTreeBuilder.h"
#include "app/HighSierraRecoveryModeInfo.h"
#include "app/VolumeUnlockPrompt.h"
#include "app/imaging/ImageCreatingWindow.h"
#include "app/imaging/ImagingLook.h"
#include "app/settings/AdvanceSettingsDlg.h"
#include "imaging/CopySpan.h"
#include "imaging/ImageTrailerBuilder.h"
#include "platform/DestinationFs.h"
#include "results/window/GlobalApp.h"
#include "widgets/AppServices.h"
#include "widgets/KeyboardAccess.h"
#include "widgets/Look.h"
#include "widgets/SaveFolder.h"
#include "widgets/SharedGeometry.h"
#include "widgets/WindowRegistry.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

const bool createImageRegistered = WindowRegistry::Register(
    WindowSlot::CreateImage, [](QWidget *parent) { return new CreateImageWindow(GlobalApp::Instance(), parent); });

QFont Lucida(int pixels, bool bold)
{
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString DefaultSaveDialog(QWidget *parent, const QString &caption, const QString &proposed)
{
    // Replacing an existing file is asked separately, after ".dmg" is added.
    return QFileDialog::getSaveFileName(parent, caption, proposed, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace

CreateImageWindow::CreateImageWindow(GlobalApp &app, QWidget *parent)
    : ImagingTaskWindow(app, QStringLiteral("CreateImageWindow"), parent), m_loader(this)
{
    Q_UNUSED(createImageRegistered);
    SaveDialog = DefaultSaveDialog;
    Clock = [] { return QDateTime::currentDateTime(); };
    BuildWindow();
    SetupDriveTree();
    m_progress = new ImageCreatingWindow(app, nullptr);
    m_progress->hide();
    connect(m_progress, &ImageCreatingWindow::ImagingFailed, this, &CreateImageWindow::OnImagingFailed);
    connect(m_progress, &ImageCreatingWindow::OnGoBack, this, &TaskWindow::OnGoBack);
    Look::CentreOnScreen(this, 50);
    setWindowTitle(app.WindowTitles[0]);
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint);
    KeyboardAccess::Enable(this);
    KeyboardAccess::ChooseRowsByKeyboard(DriveTreeWidget);
}

CreateImageWindow::~CreateImageWindow()
{
    DriveTreeWidget->viewport()->removeEventFilter(this);
    m_loader.wait();
    delete m_progress;
}

void CreateImageWindow::BuildWindow()
{
    auto *central = new QWidget();
    Look::SetColourRoles(central, {QPalette::WindowText}, QColor(150, 150, 150));
    auto *grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto *treeBlock = new QWidget(central);
    auto *treeGrid = new QGridLayout(treeBlock);
    treeGrid->setContentsMargins(15, 0, 15, 0);
    treeGrid->addWidget(ImagingLook::DescriptionLabel(treeBlock), 0, 0);
    DriveTreeWidget = new QTreeWidget(treeBlock);
    DriveTreeWidget->setObjectName(QStringLiteral("DriveTreeWidget"));
    DriveTreeWidget->setMinimumSize(813, 359);
    treeGrid->addWidget(DriveTreeWidget, 1, 0);
    grid->addWidget(treeBlock, 2, 0);
    grid->addItem(new QSpacerItem(1, 20, QSizePolicy::Minimum, QSizePolicy::Fixed), 3, 0);
    grid->addWidget(BuildSettingsFrame(), 4, 0);
    grid->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Fixed), 5, 0);
    grid->addWidget(BuildBottomFrame(), 6, 0);
    setCentralWidget(central);

    connect(&m_loader, &QThreadLoad::OnRefreshing, this, &CreateImageWindow::OnWidgetDisable);
    connect(&m_loader, &QThreadLoad::OnLoading, this, &CreateImageWindow::OnLoadingDrive);
    connect(RunButton, &QPushButton::clicked, this, &CreateImageWindow::OnContinue);
    connect(ContinueButton, &QPushButton::clicked, this, &CreateImageWindow::OnContinue);
    connect(AdvanceSettingsButton, &QPushButton::clicked, this, &CreateImageWindow::OnAdvanceSettingsShow);
    connect(DriveTreeWidget, &QTreeWidget::itemClicked, this, &CreateImageWindow::GetDriveForRecovery);
    connect(DriveTreeWidget, &QTreeWidget::itemDoubleClicked, this, &CreateImageWindow::StartRecovery);
    connect(DriveTreeWidget, &QTreeWidget::itemSelectionChanged, this, &CreateImageWindow::OnSelectionChanged);
}

QWidget *CreateImageWindow::BuildSettingsFrame()
{
    auto *frame = new QFrame();
    frame->setObjectName(QStringLiteral("SettingsFrame"));
    frame->setFixedHeight(48);
    Look::SetBackground(frame, QColor(230, 230, 230));
    ProgressLabel = new QLabel(frame);
    LoadingLabel = new QLabel(frame);
    LoadingLabel->setFont(Lucida(12, false));
    AdvanceSettingsButton = new QPushButton(QIcon(QStringLiteral(":/images/Resources/img_MainSettingsBtn.png")),
                                            tr(" Advanced Settings"), frame);
    AdvanceSettingsButton->setObjectName(QStringLiteral("AdvanceSettingsButton"));
    AdvanceSettingsButton->setFixedSize(135, 31);
    AdvanceSettingsButton->setFont(Lucida(11, false));
    AdvanceSettingsButton->setCursor(Qt::PointingHandCursor);
    AdvanceSettingsButton->setFocusPolicy(Qt::NoFocus);
    AdvanceSettingsButton->setIconSize(QSize(20, 20));
    AdvanceSettingsButton->setFlat(true);
    AdvanceSettingsButton->setToolTip(tr("Advanced Settings"));
    AdvanceSettingsButton->setStyleSheet(QStringLiteral("QPushButton{border:none;margin:0px;padding:0px;}"));
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(15, 0, 15, 0);
    grid->setSpacing(0);
    grid->addWidget(ProgressLabel, 0, 0);
    grid->setColumnMinimumWidth(1, 35);
    grid->addWidget(LoadingLabel, 0, 2);
    grid->setColumnStretch(3, 1);
    grid->addWidget(AdvanceSettingsButton, 0, 4);
    return frame;
}

QWidget *CreateImageWindow::BuildBottomFrame()
{
    auto *frame = new QFrame();
    frame->setObjectName(QStringLiteral("BottomFrame"));
    frame->setFixedHeight(52);
    Look::SetBackground(frame, Qt::white);
    ContinueButton = ImagingLook::TextButton(tr("Continue"), frame);
    ContinueButton->setObjectName(QStringLiteral("ContinueButton"));
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(15, 0, 15, 0);
    grid->setColumnStretch(0, 1);
    grid->addWidget(ContinueButton, 0, 1);
    return frame;
}

void CreateImageWindow::SetupDriveTree()
{
    QTreeWidget *t = DriveTreeWidget;
    t->setColumnCount(5);
    t->header()->setStyleSheet(QStringLiteral("QHeaderView::section{border: 2px;height: 25px; margin: 1px;bold}"));
    t->setHeaderLabels({QString(15, QLatin1Char(' ')) + tr("Media Name"), QStringLiteral("ID"),
                        QStringLiteral("  ") + tr("Size"), QStringLiteral("   ") + tr("File System"),
                        QStringLiteral("5")});
    t->hideColumn(1);
    t->hideColumn(4);
    const int widths[] = {400, 100, 150, 150};
    for (int c = 0; c < 4; ++c)
        t->header()->resizeSection(c, widths[c]);
    // As in the drive window: the size heading stands over the sizes, which
    // begin a padding in.
    if (QTreeWidgetItem *header = t->headerItem()) {
        for (int c : {0, 2, 3})
            header->setFont(c, Lucida(12, false));
        for (int c : {0, 3})
            header->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
        header->setTextAlignment(2, Qt::AlignCenter);
    }
    t->setFocusPolicy(Qt::NoFocus);
    t->setAlternatingRowColors(true);
    t->setTextElideMode(Qt::ElideMiddle);
    t->setRootIsDecorated(true);
    t->setUniformRowHeights(false);
    t->setIconSize(QSize(25, 25));
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    // Scrolled by pixel, as the drive window's list.
    t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_rows = std::make_unique<DriveRows>(t);
    // A disk's note is read whole in its column, at every width.
    connect(t->header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (column == 3)
            m_rows->FitNotes(width);
    });
    t->viewport()->installEventFilter(this);
    SetContinueEnabled(false);
}

QString CreateImageWindow::FileSystemDisplayName(const QString &fsTag)
{
    return DriveTreeBuilder::FileSystemDisplayName(fsTag);
}

void CreateImageWindow::SetContinueEnabled(bool enabled)
{
    AdvanceSettingsButton->setEnabled(enabled);
    ContinueButton->setEnabled(enabled);
    RunButton->setEnabled(enabled);
}

void CreateImageWindow::ResetPage()
{
    // Every visit starts with nothing chosen.
    m_current.reset();
    SetContinueEnabled(false);
    FillDriveTree();
}

// Each visit starts from an empty list, in the order of the device list.
void CreateImageWindow::FillDriveTree()
{
    const QSignalBlocker quiet(DriveTreeWidget);
    m_rows->Clear();
    ShowDriveRows(false);
}

// The disks of the device list with their volumes, as the drive window lists
// them (images aside). A reload keeps the user's choice, and its range, while
// its disk is attached, and the rows shown before where they are; nothing
// the user did not click ever becomes the choice.
void CreateImageWindow::ShowDriveRows(bool holdMoves)
{
    const VolumeRef chosen = m_current;
    m_current.reset();
    QList<DriveTreeRow> disks;
    for (const DriveTreeRow &row : DriveTreeBuilder::Build(g_DeviceList.Records()).rows)
        if (row.kind == DriveTreeRow::Kind::FixedDisk || row.kind == DriveTreeRow::Kind::RemovableDisk)
            disks << row;
    DriveTreeBuilder::KeepOrder(disks, m_rows->TopRecords());
    {
        // The choice is carried over below, not dropped with a row that went.
        const QSignalBlocker quiet(DriveTreeWidget);
        m_rows->Show(disks, holdMoves);
    }
    // The row that showed the choice, while it stays: its fresh record.
    m_current = m_rows->Successor(chosen);
}

void CreateImageWindow::SelectRow(const VolumeRef &record)
{
    if (QTreeWidgetItem *row = m_rows->RowOf(record)) {
        DriveTreeWidget->setCurrentItem(row);
        row->setSelected(true);
    }
}

bool CreateImageWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DriveTreeWidget->viewport()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter || type == QEvent::MouseMove || type == QEvent::MouseButtonPress)
            m_pointerOnList = true;
        if (type == QEvent::Leave || type == QEvent::Hide) {
            m_pointerOnList = false;
            // What waited for the pointer: the rows that went go, new ones come.
            QTimer::singleShot(0, this, [this] {
                const QSignalBlocker quiet(DriveTreeWidget);
                m_rows->Release();
            });
        }
    }
    return ImagingTaskWindow::eventFilter(watched, event);
}

// The ranges count the image's own 512-byte sectors, whatever the sector
// size of the disk: the copy reads and the image stores 512-byte units.
void CreateImageWindow::SelectCopySpan()
{
    const CopySpan span = CopySpan::Of(*m_current);
    m_rangeStart = span.Start;
    m_rangeEnd = span.End;
    m_app.DeviceRange[0] = m_app.ScanRange[0] = span.Start;
    m_app.DeviceRange[1] = m_app.ScanRange[1] = span.End;
}

void CreateImageWindow::GetDriveForRecovery(QTreeWidgetItem *item, int)
{
    // A row whose disk went, left in place while the user aims at the list,
    // is no choice.
    if (!item || m_rows->Went(item))
        return;
    // The clicked row is the one selected row, also after a Ctrl+click that
    // took it out of the selection.
    if (!item->isSelected()) {
        const QSignalBlocker quiet(DriveTreeWidget); // chosen below, once
        DriveTreeWidget->setCurrentItem(item);
    }
    m_app.CompleteRangeSelected = true;
    m_app.OpticalMedia = false;
    m_app.ImageSelected = false;
    m_current.reset();
    SetContinueEnabled(false);
    const VolumeRef r = m_rows->RecordOf(item);
    if (!r)
        return;
    if (r->ParentNumber != 0) {
        if (r->CoreStorage && !r->CoreStorageUnlocked) {
            UnlockEFSDrive(r->CoreStorageUuid);
            return;
        }
        m_current = r;
        SetContinueEnabled(true);
        SelectCopySpan();
        return;
    }
    if (r->MediaKind != MediaKindCode::BlockStorage)
        return;
    m_current = r;
    if (CheckDiskSelectedOfEFSVolume())
        return;
    SetContinueEnabled(true);
    SelectCopySpan();
}

void CreateImageWindow::StartRecovery(QTreeWidgetItem *item, int column)
{
    GetDriveForRecovery(item, column);
}

// Every row with a selected cell, each once.
QList<QTreeWidgetItem *> CreateImageWindow::SelectedRows() const
{
    QList<QTreeWidgetItem *> rows;
    for (const QModelIndex &cell : DriveTreeWidget->selectionModel()->selectedIndexes()) {
        QTreeWidgetItem *row = DriveTreeWidget->itemFromIndex(cell.siblingAtColumn(0));
        if (row && !rows.contains(row))
            rows << row;
    }
    return rows;
}

// The selection and the choice are one row, whatever changed the selection
// (the keys and the input method of the window system select rows without a
// click): a row selected alone is chosen, a row no longer selected (Ctrl+Space)
// is no longer the choice, and several rows (Select All) give way to the one
// choice, also while the list reloads.
void CreateImageWindow::OnSelectionChanged()
{
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (rows.size() > 1) {
        // Once the view has taken in the change that selected them.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (SelectedRows().size() < 2)
                    return;
                const QSignalBlocker quiet(DriveTreeWidget);
                DriveTreeWidget->clearSelection();
                SelectRow(m_current);
                DriveTreeWidget->viewport()->update();
            },
            Qt::QueuedConnection);
        return;
    }
    if (rows.isEmpty()) {
        m_current.reset();
        SetContinueEnabled(false);
        return;
    }
    QTreeWidgetItem *row = rows.front();
    if (!m_current || row->text(1) != QString::number(m_current->DeviceNumber))
        GetDriveForRecovery(row, 0);
}

bool CreateImageWindow::CheckDiskSelectedOfEFSVolume()
{
    if (!m_current)
        return false;
    for (const VolumeRef &r : g_DeviceList.Records()) {
        if (!r->CoreStorage || r->ParentNumber == 0 || r->Hidden)
            continue;
        const QString physical = r->CoreStorageDiskPath.section(QChar(0), 0, 0).left(128);
        if ((!r->CoreStorageUnlocked && r->DevicePath == m_current->DevicePath)
            || (r->CoreStorageUnlocked && physical == m_current->DevicePath))
            return true;
    }
    return false;
}

void CreateImageWindow::UnlockEFSDrive(const QString &uuid)
{
    switch (VolumeUnlockPrompt::Run(uuid, m_unlocker ? m_unlocker : AppServices::Unlocker())) {
    case VolumeUnlockPrompt::Next::Nothing:
        break;
    case VolumeUnlockPrompt::Next::Reload:
        m_loader.start(QThread::InheritPriority);
        break;
    case VolumeUnlockPrompt::Next::ClearSelection:
        OnNoSelection();
        break;
    }
}

void CreateImageWindow::OnNoSelection()
{
    m_refreshing = false;
    m_app.DriveListLoading = false;
    DriveTreeWidget->clearSelection();
    LoadingLabel->hide();
    ProgressLabel->clear();
    ProgressLabel->hide();
    BackButton->setEnabled(true);
    RunButton->setEnabled(true);
}

void CreateImageWindow::OnWidgetDisable()
{
    if (!isVisible())
        return;
    m_refreshing = true;
    m_app.DriveListLoading = true;
    // The list and the choice stay usable, and with them what concerns the
    // choice (Continue, Advanced Settings) and Back: a reload held up by a
    // slow disk holds up no image of another, nor the way out.
    PreferencesButton->setEnabled(false);
    LoadingLabel->setText(tr("Refreshing drive, please wait..."));
    LoadingLabel->show();
    ProgressLabel->show();
    delete m_busyMovie;
    m_busyMovie = new QMovie(QStringLiteral(":/images/img_Scan.gif"), QByteArray(), this);
    ProgressLabel->setMovie(m_busyMovie);
    m_busyMovie->start();
}

// The end of a reload, also when the user left the window while it ran: the
// list is then refilled by the next visit, but the window must not stay in
// its refreshing state, with no row to choose.
void CreateImageWindow::OnLoadingDrive()
{
    if (!isVisible() && !m_refreshing)
        return;
    m_refreshing = false;
    if (isVisible())
        ShowDriveRows(m_pointerOnList);
    else
        FillDriveTree();
    LoadingLabel->hide();
    if (m_busyMovie)
        m_busyMovie->stop();
    ProgressLabel->clear();
    ProgressLabel->hide();
    PreferencesButton->setEnabled(true);
    BackButton->setEnabled(true);
    m_app.DriveListLoading = false;
    // A choice that outlived the reload stays selected and usable.
    SelectRow(m_current);
    SetContinueEnabled(m_current && (m_current->IsVolume() || !CheckDiskSelectedOfEFSVolume()));
}

// ---------------------------------------------------------------- the road to a run

bool CreateImageWindow::IsStartUpSource() const
{
    const VOLUMEINFO &s = *m_current;
    if (s.ParentNumber != 0)
        return s.IsBootVolume && s.DiskutilVolume;
    return s.MediaKind == MediaKindCode::BlockStorage && s.DiskutilVolume;
}

void CreateImageWindow::Warn(const QString &text, const QString &informative)
{
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok);
    box.setInformativeText(informative);
    box.exec();
}

// The save dialog and the checks of the chosen name. False when the user
// cancelled or the name was refused.
bool CreateImageWindow::AskDestination(const VOLUMEINFO &source, QString *path, bool *replace)
{
    const QString proposed = SaveFolder::Proposal(ImageDestination::DefaultFileName(source.DisplayName, Clock()));
    const QString answer = SaveDialog(this, tr("Creating Media Image to Save"), proposed);
    SaveFolder::Remember(answer);
    const ImageDestination::PathOutcome outcome =
        ImageDestination::NormalisePath(answer, QDir::currentPath(), path);
    if (outcome == ImageDestination::PathOutcome::Cancelled)
        return false;
    if (outcome == ImageDestination::PathOutcome::TooLong) {
        Warn(tr("Exceeded limit of file name or file location."),
             tr("Please use short file name or file location to create image."));
        return false;
    }
    *replace = false;
    if (!QFileInfo::exists(*path) && !QFileInfo(*path).isSymLink())
        return true;
    if (!QFileInfo(*path).isFile() || QFileInfo(*path).isSymLink()) {
        Warn(tr("The destination cannot be used."), tr("Please choose another name for the image file."));
        return false;
    }
    QMessageBox box(QMessageBox::Warning, QString(), tr("A file with this name already exists."),
                    QMessageBox::NoButton);
    box.setInformativeText(tr("Do you want to replace it?"));
    QPushButton *replaceButton = box.addButton(tr("Replace"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    *replace = box.clickedButton() == replaceButton;
    return *replace;
}

bool CreateImageWindow::CheckImageDestination(const VOLUMEINFO &source, const QString &imagePath,
                                              quint64 rangeStart, quint64 rangeEnd)
{
    const std::shared_ptr<DestinationFs> fs = CurrentDestinationFs();
    if (!fs)
        return true;
    const quint32 length = ImageTrailerBuilder::SectorLengthFor(source);
    ImageDestination::Check check = ImageDestination::Evaluate(*fs, imagePath, source, rangeStart, rangeEnd, length);
    if (check.Result == ImageDestination::Verdict::InsideSource) {
        Warn(tr("Source and destination volume are same."),
             tr("This will lead to data loss. Please select another location as destination."));
        return false;
    }
    if (check.Result == ImageDestination::Verdict::SameDisk) {
        QMessageBox box(QMessageBox::Warning, QString(),
                        tr("The destination you have chosen is on the same source drive as source."),
                        QMessageBox::NoButton);
        box.setInformativeText(tr("Writing to a volume in the same drive is not recommended if the drive or its "
                                  "filesystem is damaged. Doing this could cause data loss."));
        QPushButton *proceed = box.addButton(tr("Proceed Anyway"), QMessageBox::AcceptRole);
        QPushButton *cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() != proceed)
            return false;
        check = ImageDestination::EvaluateSpace(*fs, imagePath, check.RequiredBytes);
    }
    if (check.Result == ImageDestination::Verdict::NoSpace) {
        Warn(tr("Insufficient space at destination."),
             tr("Sufficient space to save created image file is not available at destination. Please select "
                "another destination. "));
        return false;
    }
    return true;
}

void CreateImageWindow::OnContinue()
{
    if (!m_current)
        return;
    if (IsStartUpSource()) {
        HighSierraRecoveryModeInfo dialog(nullptr);
        dialog.exec();
        return;
    }
    // What the user chose, taken now: the dialogs below run the event loop,
    // and the drive list may be reloaded while they are open.
    const VOLUMEINFO chosen = *m_current;
    const quint64 start = m_rangeStart;
    const quint64 end = m_rangeEnd;
    QString path;
    bool replace = false;
    if (!AskDestination(chosen, &path, &replace))
        return;
    if (!CheckImageDestination(chosen, path, start, end)) {
        m_app.ImagingInProgress = false;
        return;
    }
    const VolumeRef source = m_current;
    if (!source || !DriveTreeBuilder::SamePlace(*source, chosen)) {
        // The disk went while the dialogs were open: nothing else is imaged.
        Warn(tr("The selected drive is no longer available."),
             tr("Please connect it again and choose it in the list to create its image."));
        return;
    }
    SharedGeometry::Save(*this);
    hide();
    SharedGeometry::ShowWith(*m_progress, *this);
    ImagingRequest request;
    request.Source = *source;
    request.ImagePath = path;
    request.StartSector = start;
    request.EndSector = end;
    request.ReplaceExisting = replace;
    m_app.AbortRequested = false;
    m_app.ImagingInProgress = true;
    m_progress->BeginImaging(request);
}

void CreateImageWindow::OnImagingFailed()
{
    SharedGeometry::ShowWith(*this, *m_progress);
    ResetPage();
}

// The range page alone, over the whole of the chosen record; its OK narrows
// this window's range (OnRangeStored).
void CreateImageWindow::OnAdvanceSettingsShow()
{
    auto *dialog = qobject_cast<AdvanceSettingsDlg *>(WindowRegistry::Window(WindowSlot::AdvancedSettings));
    if (!dialog) {
        WindowRegistry::ShowNotAvailable(WindowSlot::AdvancedSettings, this);
        return;
    }
    if (!m_current)
        return;
    SelectCopySpan();
    connect(dialog, &AdvanceSettingsDlg::RangeStored, this, &CreateImageWindow::OnRangeStored,
            Qt::UniqueConnection);
    dialog->OpenRegionPageOnly(m_current->FsClass, this);
}

void CreateImageWindow::OnRangeStored(QWidget *opener)
{
    if (opener != this || !m_current)
        return;
    const CopySpan span = CopySpan::Of(*m_current);
    const quint64 start = m_app.ScanRange[0];
    const quint64 end = m_app.ScanRange[1];
    // Only a part of the chosen record is taken.
    if (start < span.Start || end > span.End || start >= end)
        return;
    m_rangeStart = start;
    m_rangeEnd = end;
}

void CreateImageWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    m_app.CleanUpAndQuit();
}
