/*
 * Runs the advanced settings window and its two pages. Each opening records the opener and which
 * pages take part, loads the range page and shows the window; the tab buttons then swap the page
 * frames and adjust the fixed height. On OK, Escape or a close event, StorePages lets the
 * participating pages store their results and signals them. The window is hidden rather than
 * destroyed on OK, so every opening has to set again whatever the previous one changed.
 */
#include "app/settings/AdvanceSettingsDlg.h"

#include "app/settings/FileListWidget.h"
#include "app/settings/QPreferencesMainWindow.h"
#include "app/settings/SelectRegionWidget.h"
#include "results/window/GlobalApp.h"
#include "widgets/Look.h"
#include "widgets/WindowDrag.h"
#include "widgets/WindowRegistry.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Initialising this constant registers the factory; the dialog itself is made only when the lambda
// is called.
const bool advancedSettingsRegistered = WindowRegistry::Register(WindowSlot::AdvancedSettings, [](QWidget *parent) {
    return new AdvanceSettingsDlg(GlobalApp::Instance(), parent);
});

constexpr int DialogWidth = 427;
constexpr int TitleHeight = 30;

const char *TabSheet = "QPushButton{background:#e4e4e4;border:1px solid #a0a0a0;border-radius:4px;color:#333;"
                       "font-weight:bold}QPushButton:checked{background:#3d8ee0;color:white;border-color:#2f6fb0}";

} // namespace

AdvanceSettingsDlg::AdvanceSettingsDlg(GlobalApp &app, QWidget *parent) : TaskWindow(parent), m_app(app)
{
    setObjectName(QStringLiteral("AdvanceSettingsDialog"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(app.WindowTitles[0]);
    Look::SetBackground(this, QColor(241, 241, 241));
    BuildFrame();
    setFixedSize(DialogWidth, 500);
    Look::CentreOnScreen(this, 35);
}

AdvanceSettingsDlg::~AdvanceSettingsDlg() = default;

void AdvanceSettingsDlg::BuildFrame()
{
    auto *outer = new QFrame(this);
    outer->setFrameShape(QFrame::Box);
    outer->setStyleSheet(QStringLiteral("QFrame#OuterFrame{border:1px solid rgb(150,150,150)}"));
    outer->setObjectName(QStringLiteral("OuterFrame"));
    setCentralWidget(outer);
    auto *column = new QVBoxLayout(outer);
    column->setContentsMargins(1, 0, 1, 1);
    column->setSpacing(3);

    auto *title = new QLabel(tr("Advanced Settings"), outer);
    title->setFixedHeight(TitleHeight);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("background:white;color:rgb(10,10,10);border-bottom:1px solid #c8c8c8"));
    column->addWidget(title);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(3, 0, 3, 0);
    tabs->setSpacing(3);
    FileListButton = new QPushButton(tr("Supported File List"), outer);
    SelectRegionButton = new QPushButton(tr("Select Region"), outer);
    for (QPushButton *b : {FileListButton, SelectRegionButton}) {
        b->setCheckable(true);
        b->setFixedSize(208, 32);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QString::fromLatin1(TabSheet));
        tabs->addWidget(b);
    }
    column->addLayout(tabs);

    FileListFrame = new QLabel(outer);
    FileListFrame->setFixedSize(420, 410);
    SelectRegionFrame = new QLabel(outer);
    SelectRegionFrame->setFixedSize(420, 260);
    column->addWidget(FileListFrame, 0, Qt::AlignHCenter);
    column->addWidget(SelectRegionFrame, 0, Qt::AlignHCenter);
    // The pages are children of their frames, so hiding a frame hides its page too.
    FileListPageWidget = new FileListWidget(m_app, FileListFrame);
    RegionPageWidget = new SelectRegionWidget(m_app, SelectRegionFrame);

    auto *bottom = new QLabel(outer);
    bottom->setAutoFillBackground(true);
    Look::SetBackground(bottom, QColor(240, 240, 240));
    auto *bar = new QHBoxLayout(bottom);
    bottom->setFixedHeight(33);
    bar->setContentsMargins(4, 0, 4, 2);
    bar->setSpacing(0);
    AddFileTypeButton = new QPushButton(tr("Add File Type"), bottom);
    OkButton = new QPushButton(tr("OK"), bottom);
    AddFileTypeButton->setFixedSize(110, 31);
    OkButton->setFixedSize(110, 31);
    m_bottomSpacer = new QLabel(bottom);
    bar->addWidget(AddFileTypeButton);
    // The spacer takes all the stretch, which keeps OK at the right edge even when Add File Type
    // is hidden.
    bar->addWidget(m_bottomSpacer, 1);
    bar->addWidget(OkButton);
    column->addWidget(bottom);

    connect(AddFileTypeButton, &QPushButton::clicked, this, &AdvanceSettingsDlg::OnAddHeaderPage);
    connect(FileListButton, &QPushButton::clicked, this, &AdvanceSettingsDlg::OnFileListClicked);
    connect(SelectRegionButton, &QPushButton::clicked, this, &AdvanceSettingsDlg::OnSelectRegionClicked);
    connect(OkButton, &QPushButton::clicked, this, &AdvanceSettingsDlg::OnOk);
    // Both frames start hidden; the opening decides which one appears.
    FileListFrame->hide();
    SelectRegionFrame->hide();
}

void AdvanceSettingsDlg::SetDialogHeight(int height)
{
    // The size is fixed, so the user cannot resize the window and each page change has to set its
    // height here.
    setFixedSize(DialogWidth, height);
}

void AdvanceSettingsDlg::ResetPage()
{
    // Only the visible page changes; the opener and the two page flags stay as the last opening
    // left them.
    OnFileListClicked();
}

void AdvanceSettingsDlg::OpenWithBothPages(FsClassCode sourceFsClass, QWidget *opener,
                                           const SectorRangeChoice::Blocks &blocks)
{
    m_opener = opener;
    m_fileListPage = true;
    m_regionPage = true;
    // An earlier range-only opening may have hidden these two buttons. Add File Type, hidden there
    // as well, comes back through OnFileListClicked.
    FileListButton->show();
    SelectRegionButton->show();
    // Puts back the labels that ShowImagingHeading may have replaced in an earlier opening.
    RegionPageWidget->ShowDefaultLabels();
    RegionPageWidget->SetSectorRange(sourceFsClass, blocks);
    // The page and its height are settled before the window is shown.
    OnFileListClicked();
    ShowOnTop();
}

void AdvanceSettingsDlg::OpenRegionPageOnly(FsClassCode sourceFsClass, QWidget *opener)
{
    m_opener = opener;
    // Keeps StorePages from applying the file-type page, which this opening never shows.
    m_fileListPage = false;
    m_regionPage = true;
    FileListButton->hide();
    SelectRegionButton->hide();
    FileListFrame->hide();
    AddFileTypeButton->hide();
    RegionPageWidget->ShowDefaultLabels();
    RegionPageWidget->ShowImagingHeading();
    RegionPageWidget->SetSectorRange(sourceFsClass);
    SelectRegionFrame->show();
    // Lower than the 365 used for the same page with tabs, since the tab buttons are hidden here.
    SetDialogHeight(345);
    ShowOnTop();
}

// One window serves every opener: shown again over another task window it is
// raised above that window, or it would block the program from behind it.
void AdvanceSettingsDlg::ShowOnTop()
{
    show();
    raise();
    activateWindow();
}

void AdvanceSettingsDlg::OnFileListClicked()
{
    SelectRegionFrame->hide();
    FileListFrame->show();
    AddFileTypeButton->show();
    FileListPageWidget->InitFileLists();
    SelectRegionButton->setChecked(false);
    FileListButton->setChecked(true);
    SetDialogHeight(515);
}

void AdvanceSettingsDlg::OnSelectRegionClicked()
{
    // The page keeps what it shows: the range in force, loaded at the
    // opening, or what the user chose there since (OK or Escape takes it).
    FileListFrame->hide();
    AddFileTypeButton->hide();
    SelectRegionFrame->show();
    FileListButton->setChecked(false);
    SelectRegionButton->setChecked(true);
    SetDialogHeight(365);
}

// Acts on the pages the opening enabled, not on the one in view, so both can store even if the
// user never left the first.
void AdvanceSettingsDlg::StorePages()
{
    if (m_regionPage) {
        // The range is stored before the signal goes out, so a directly connected receiver can
        // read the new one.
        RegionPageWidget->ValidateRange();
        emit RangeStored(m_opener);
    }
    // The scan list is not changed under a running scan.
    if (m_fileListPage && !m_app.WorkerBusy) {
        const auto tallies = FileListPageWidget->ApplyFileTypeSelection();
        emit FileTypesApplied(tallies[0], tallies[1], tallies[2]);
    }
}

void AdvanceSettingsDlg::OnOk()
{
    StorePages();
    // hide() does not cause a close event, so the pages are stored once per OK.
    hide();
    // m_opener is a QPointer and turns null if the opener was destroyed meanwhile; a hidden opener
    // is not activated either.
    if (m_opener && m_opener->isVisible()) {
        m_opener->activateWindow();
        m_opener->setFocus(Qt::OtherFocusReason);
    }
}

void AdvanceSettingsDlg::OnAddHeaderPage()
{
    // The dialog is application-modal and would block the preferences if it stayed visible.
    // StorePages is not called on this way out.
    hide();
    auto *preferences = qobject_cast<QPreferencesMainWindow *>(WindowRegistry::Window(WindowSlot::Preferences));
    if (!preferences)
        return;
    // The header page is selected before the window appears, so no other page flashes up first.
    preferences->ShowAddHeaderPage();
    preferences->show();
}

// Escape closes the window as OK does (the pages keep what they show, as on
// every closing); Return presses no button.
void AdvanceSettingsDlg::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (event->key() == Qt::Key_Escape)
        OnOk();
}

void AdvanceSettingsDlg::closeEvent(QCloseEvent *event)
{
    // Closing through the window system stores the pages as OK does, but does not hand the focus
    // back to the opener.
    StorePages();
    event->accept();
}

void AdvanceSettingsDlg::mousePressEvent(QMouseEvent *event)
{
    m_dragging = false;
    // The frameless window has no system title bar, so the top 30 pixels serve as one: a left
    // press at y 29 starts a drag, one at y 30 goes to the base class.
    if (event->button() == Qt::LeftButton && event->position().y() < TitleHeight) {
        m_dragging = true;
        WindowDrag::Press(this, event, m_dragOffset);
        return;
    }
    TaskWindow::mousePressEvent(event);
}

void AdvanceSettingsDlg::mouseMoveEvent(QMouseEvent *event)
{
    // The offset is meaningful only after a press in the title strip, hence the flag; other moves
    // go to the base class.
    if (m_dragging)
        WindowDrag::Move(this, event, m_dragOffset);
    else
        TaskWindow::mouseMoveEvent(event);
}

void AdvanceSettingsDlg::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing any button ends the drag.
    m_dragging = false;
    TaskWindow::mouseReleaseEvent(event);
}
