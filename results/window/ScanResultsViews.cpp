// Results window: its views. The check states, the right-pane builders, the
// view switching, the left-tree modes and the filter are the views' work
// (results/views/); the window's slots of those names forward to them.

#include "results/window/ScanResults.h"

#include "widgets/FileMask.h"
#include "results/model/ResultModel.h"
#include "results/views/PictureFlow.h"
#include "results/views/ResultsViews.h"
#include "results/window/PreviewPaneController.h"
#include "results/window/ViewClasses.h"
#include "widgets/WindowRegistry.h"
#include "results/window/WindowLook.h"
#include "results/window/GlobalApp.h"
#include "scan/RawFileSys.h"
#include "scan/ScanSession.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

// Builds the cover flow and the ResultsViews object, then forwards the window's slots to that
// object. CreateCoverFlow takes its label colours from LeftTree, so the tree must exist first;
// AssembleCoverFlow then lays out the flow and its label, and CreateResultsViews passes them on
// with the other widgets. The views work on the session's store and counters, and reach back into
// the window through hooks. The forwarding slots use Views without a check, so they may run only
// after CreateResultsViews.
void ScanResults::CreateCoverFlow()
{
    QWidget *registered = WindowRegistry::Create(WindowSlot::CoverFlow, this);
    // The registry may hand back nothing or a widget of another type. The cast then gives null,
    // the unsuitable widget is deleted (deleting null does nothing) and a plain PictureFlow takes
    // its place.
    CoverFlow = qobject_cast<PictureFlow *>(registered);
    if (!CoverFlow) {
        delete registered;
        CoverFlow = new PictureFlow(this);
    }
    CoverFlow->setSlideSize(QSize(120, 100));
    CoverFlow->setBackgroundColor(Qt::black);
    CoverFlow->setFocusPolicy(Qt::StrongFocus);
    CoverFlow->setGeometry(253, 0, 500, 200);
    CoverFlow->setMinimumSize(500, 200);
    CoverFlow->setCenterIndex(CoverFlow->slideCount() / 2);
    CoverFlow->hide();
    SlideNameLabel = new QLabel(CoverFlow);
    QPalette pal = LeftTree->palette();
    // Disabled is left out because it gets its own grey text colour below.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::WindowText, Qt::white);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // An alpha of 0 makes the label's background fully transparent, so the black flow shows
        // behind the white name.
        pal.setColor(group, QPalette::Base, QColor(255, 255, 255, 0));
        pal.setColor(group, QPalette::Window, QColor(255, 255, 255, 0));
    }
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(69, 69, 69));
    SlideNameLabel->setPalette(pal);
    SlideNameLabel->setFont(WindowLook::LookFont(11));
    SlideNameLabel->show();
}

// Places the slide name near the lower edge of the flow: the expanding spacer takes the free
// height, the two stretches centre the label, and the bottom margin holds it 50 pixels up.
// CoverFlow and SlideNameLabel must have been created already.
void ScanResults::AssembleCoverFlow()
{
    auto *column = new QVBoxLayout(CoverFlow);
    auto *spacer = new QLabel;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(spacer);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(SlideNameLabel);
    row->addStretch(1);
    column->addLayout(row);
    column->setContentsMargins(0, 0, 0, 50);
    auto *flowRow = new QHBoxLayout;
    flowRow->addWidget(CoverFlow);
    PreviewAreaGrid->addLayout(flowRow, 0, 0);
}

// Gives writable access to the views' own state even from const methods; it is a reference and not
// a snapshot.
ResultsViewState &ScanResults::ViewState() const
{
    return Views->Context().State;
}

// Runs once the widgets exist, since it copies their pointers as they are now: a widget created
// later would not reach the views.
void ScanResults::CreateResultsViews()
{
    ResultsPane pane;
    pane.LeftTree = LeftTree;
    pane.DetailsTree = DetailsTree;
    pane.ListView = ListView;
    pane.DetailsViewButton = DetailsViewButton;
    pane.ThumbViewButton = ThumbViewButton;
    pane.ColumnViewButton = ColumnViewButton;
    pane.CoverFlowViewButton = CoverFlowViewButton;
    pane.BackButton = BackButton;
    pane.RecoverToolButton = RecoverToolButton;
    pane.RecoverButton = RecoverButton;
    pane.PreferencesButton = PreferencesButton;
    pane.NormalListButton = NormalListButton;
    pane.FileListButton = FileListButton;
    pane.FilteredListButton = FilteredListButton;
    pane.ListModeBar = ListModeBar;
    pane.BuildProgressBar = BuildProgressBar;
    pane.ZoomSlider = ZoomSlider;
    pane.ZoomOutIcon = ZoomOutIcon;
    pane.ZoomInIcon = ZoomInIcon;
    pane.PreviewPane = PreviewPane;
    pane.PreviewPicture = PreviewPicture;
    pane.PreviewHint = PreviewHint;
    pane.ListPreviewHint = ListPreviewHint;
    pane.PreviewTextPanel = PreviewTextPanel;
    pane.PreviewTextLabel = PreviewTextLabel;
    pane.SlideNameLabel = SlideNameLabel;
    pane.MarkedStatusLabel = MarkedStatusLabel;
    // The views write the totals found into the window's drive text label; there is no separate
    // label for them.
    pane.FoundTotalsLabel = DriveTextLabel;
    pane.CoverFlowWidget = CoverFlow;
    pane.CoverFlow = CoverFlow;
    pane.HiddenNormalTree = NormalListStore;
    pane.HiddenFileListTree = FileListStore;
    pane.HiddenFilteredTree = FilteredListStore;
    // The views show the window's session and honour the program's busy
    // flags, which the other windows read too.
    GlobalApp &app = GlobalApp::Instance();
    // Store and counters come from the window's session, so the views and the scan work on the
    // same results. The window is passed as the parent.
    Views = new ResultsViews(pane, m_session.Store(), m_session.Counters(),
                             {app.WorkerBusy, app.ResultsViewFilling, app.PreviewRunning}, this);

    // A reference, so the assignments below change the hooks held by the views themselves.
    ResultsViewHooks &hooks = Views->Hooks();
    // Captures the window and not Model, so the hook uses whatever Model points to when it is
    // called.
    hooks.GetExtensionName = [this](qint64 typeId) { return Model->GetExtensionName(typeId); };
    hooks.IsPhotoFileType = [](const QString &typeName) { return RawFileSys::IsPhotoFileType(typeName); };
    hooks.ShowBusyMask = [this](bool visible) { BusyMask->setVisible(visible); };
    CreatePreviews();
    // Without Previews, the preview and thumbnail hooks are left as the views set them up.
    if (Previews) {
        hooks.ShowPreviewImage = [this](const QList<qint64> &candidates, std::function<void(qint64)> shown) {
            // The answer comes later: only while the views still stand.
            QPointer<ResultsViews> views(Views);
            return Previews->ShowPreviewImage(candidates, [views, shown = std::move(shown)](qint64 id) {
                if (views)
                    shown(id);
            });
        };
        hooks.PreviewFirstItem = [this] { Previews->PreviewFirstItem(); };
        hooks.StartThumbnailWork = [this] { OnVerticalSliderChangedThread(); };
    }
    Views->ConnectKeySignals();
    // The overload has to be named because showSlide has more than one. The direct connection runs
    // the slot inside the emission, before the flow carries on.
    connect(CoverFlow, qOverload<qint64>(&PictureFlow::showSlide), this,
            [this](qint64 id) { PressedSlideIndex(ulong(id)); }, Qt::DirectConnection);
    CreateQuickLook();
    // The one-entry context menu of the right pane offers the window's action.
    DetailsTree->SetRecoverAction(RecoverMenuAction);
    ListView->SetRecoverAction(RecoverMenuAction);
}

// Like the slots below, it passes its arguments on unchanged, so a change in behaviour belongs in
// ResultsViews.
void ScanResults::ListItemSelectionChanged(QListWidgetItem *item)
{
    Views->ListItemSelectionChanged(item);
}

void ScanResults::CheckedRightTreeWidgetItem(QTreeWidgetItem *item, int column)
{
    Views->CheckedRightTreeWidgetItem(item, column);
}

void ScanResults::ShowRightTreeWidgetItem(QTreeWidgetItem *item)
{
    Views->ShowRightTreeWidgetItem(item);
}

void ScanResults::ShowRootChild()
{
    // The volume is handed over again before the root is shown, so the views follow what the
    // session holds now, even if it was not set through SetScanVolume.
    Views->SetVolume(m_session.Volume());
    Views->ShowRootChild();
}

void ScanResults::OnRightTreeWidgetItemShow(QTreeWidgetItem *item, int column)
{
    Views->OnRightTreeWidgetItemShow(item, column);
}

void ScanResults::OpenFolderContents(QTreeWidgetItem *item, int column)
{
    Views->OpenFolderContents(item, column);
}

void ScanResults::OpenFolderContentsInColumnView(QListWidgetItem *item)
{
    Views->OpenFolderContentsInColumnView(item);
}

void ScanResults::SelectFlowViewSlide(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    Views->SelectFlowViewSlide(current, previous);
}

// Reached from the flow's showSlide signal through the lambda in CreateResultsViews; the id is
// turned back into the signed type the views use.
void ScanResults::PressedSlideIndex(ulong id)
{
    Views->PressedSlideIndex(qint64(id));
}

void ScanResults::OnThumbViewClicked()
{
    Views->OnThumbViewClicked();
}

void ScanResults::OnDetailsViewClicked()
{
    Views->OnDetailsViewClicked();
}

void ScanResults::OnColumnViewClicked()
{
    Views->OnColumnViewClicked();
}

void ScanResults::OnCoverFlowViewClicked()
{
    Views->OnCoverFlowViewClicked();
}

void ScanResults::ShowRightThumbAndListWidgetItem(QTreeWidgetItem *item)
{
    Views->ShowRightThumbAndListWidgetItem(item);
}

void ScanResults::OnFilterStart()
{
    Views->OnFilterStart();
}

// This slot and the next two answer the list mode buttons connected in ConnectSignals, which
// StartScanOnVolume shows only for FAT, exFAT and NTFS volumes.
void ScanResults::OnNormalList()
{
    Views->OnNormalList();
}

void ScanResults::OnFileList()
{
    Views->OnFileList();
}

void ScanResults::OnFilteredList()
{
    Views->OnFilteredList();
}
