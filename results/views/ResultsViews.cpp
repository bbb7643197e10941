/*
 * Builds the parts of the results views over one shared context and routes the window's signals to
 * them. The slots do no work of their own: they pass their arguments to the part that owns the
 * task, and the parts meet through m_ctx and the references given to them in the constructor. The
 * window connects its signals once and calls ResetForNewScan before a scan, so that marks, lookups
 * and kept trees of the last results do not mix with the new ones.
 */
#include "results/views/ResultsViews.h"

#include "results/views/DetailsColumn.h"
#include "results/views/LeftColumn.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "device/FormatSizeText.h"
#include "results/views/PictureFlow.h"
#include "results/views/ViewResources.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>

// The initialisers run in the order in which the class declares the members, and each part is
// handed only members built before it. A part moved up in the class could receive a reference to
// one not yet constructed.
ResultsViews::ResultsViews(const ResultsPane &pane, ResultStore &store, const ScanCounters &counters,
                           const ResultsBusyFlags &busy, QObject *parent)
    : QObject(parent)
    , m_ctx(pane, store, counters, busy)
    , m_checks(m_ctx)
    , m_details(m_ctx)
    , m_list(m_ctx)
    , m_switcher(m_ctx, m_details, m_list, m_checks)
    , m_modes(m_ctx, m_details, m_list, m_switcher)
    , m_filter(m_ctx, m_details, m_list, m_modes)
    , m_first(m_ctx, m_details, m_switcher, m_modes)
{
    ViewResources::Ensure();
    // The trees take no keys while a view is being filled or a preview
    // prepared.
    const auto fillingOrPreview = [busy] { return busy.FillingOrPreview(); };
    if (pane.LeftTree)
        pane.LeftTree->SetKeysRefusedWhile(fillingOrPreview);
    if (pane.DetailsTree)
        pane.DetailsTree->SetKeysRefusedWhile(fillingOrPreview);
    // m_filter needs m_modes in its constructor, so m_modes, built first, gets its pointer back to
    // the filter only now.
    m_modes.SetFilterPipeline(&m_filter);
    // The filter run starts from the event loop, after the busy mask is up.
    m_ctx.Hooks.StartFilter = [this] {
        // With this object as receiver, Qt drops a call still queued when the object is destroyed.
        QMetaObject::invokeMethod(this, &ResultsViews::OnFilterStart, Qt::QueuedConnection);
    };
}

// Members end in reverse order, so the parts go before the context they refer to.
ResultsViews::~ResultsViews() = default;

void ResultsViews::ResetForNewScan()
{
    m_ctx.Totals = MarkedTotals();
    m_ctx.Entries.Invalidate();
    m_ctx.LeftIndex.Invalidate();
    m_filter.FilteredIds.clear();
    // A bare pointer to a tree item; clear() on a QTreeWidget deletes its items, so the pointer is
    // dropped before the kept trees are emptied.
    m_switcher.CurrentLeftItem = nullptr;
    const ResultsPane &p = m_ctx.Pane;
    for (QTreeWidget *tree : {p.HiddenNormalTree, p.HiddenFileListTree, p.HiddenFilteredTree})
        if (tree)
            tree->clear();
    for (QAbstractButton *b : {p.NormalListButton, p.FileListButton, p.FilteredListButton}) {
        ResultsViewContext::Enable(b, false);
        ResultsViewContext::Check(b, false);
    }
    // Sets the mode alone: OnNormalList does not run, and no list-mode button is checked.
    m_ctx.State.LeftTreeMode = 1;
    m_ctx.State.DetailsViewActive = true;
    m_ctx.State.ThumbViewActive = false;
    m_ctx.State.ColumnViewActive = false;
    m_ctx.State.CoverFlowViewActive = false;
    m_ctx.Busy.ResultsViewFilling = false;
    m_ctx.Busy.PreviewRunning = false;
    m_ctx.State.MarkedBytes = 0;
    m_ctx.State.MarkedFileCount = 0;
    m_ctx.State.MarkedFolderCount = 0;
}

void ResultsViews::ConnectKeySignals()
{
    const ResultsPane &p = m_ctx.Pane;
    if (p.LeftTree)
        connect(p.LeftTree, &MyLeftTreeWidget::SpacePressed, this,
                [this](QTreeWidgetItem *item) { OnRightTreeWidgetItemShow(item, LeftColumn::Label); });
    if (p.DetailsTree) {
        connect(p.DetailsTree, &MyRightTreeWidget::SpacePressed, this,
                [this](QTreeWidgetItem *row) { CheckedRightTreeWidgetItem(row, DetailsColumn::Name); });
        // Queued: the list sorts itself on the same signal, and the slides
        // follow the rows once they are in their new order.
        connect(p.DetailsTree->header(), &QHeaderView::sortIndicatorChanged, this,
                [this] { m_details.FollowListOrder(); }, Qt::QueuedConnection);
    }
    if (p.ListView)
        connect(p.ListView, &MyListWidget::SpacePressed, this, &ResultsViews::ListItemSelectionChanged);
}

// Includes the key signals. Qt delivers a repeated connection twice, so a window calls either this
// or ConnectKeySignals, and only once.
void ResultsViews::ConnectAllSignals()
{
    ConnectKeySignals();
    const ResultsPane &p = m_ctx.Pane;
    if (p.LeftTree)
        connect(p.LeftTree, &QTreeWidget::itemClicked, this, &ResultsViews::OnRightTreeWidgetItemShow);
    if (p.DetailsTree) {
        connect(p.DetailsTree, &QTreeWidget::itemClicked, this, &ResultsViews::CheckedRightTreeWidgetItem);
        connect(p.DetailsTree, &QTreeWidget::itemDoubleClicked, this, &ResultsViews::OpenFolderContents);
        // Emitted for arrow keys and for a current row set by code as well, not just for clicks.
        connect(p.DetailsTree, &QTreeWidget::currentItemChanged, this, &ResultsViews::SelectFlowViewSlide);
    }
    if (p.ListView) {
        connect(p.ListView, &QListWidget::itemClicked, this, &ResultsViews::ListItemSelectionChanged);
        connect(p.ListView, &QListWidget::itemDoubleClicked, this, &ResultsViews::OpenFolderContentsInColumnView);
    }
    // clicked comes from a press of the button, not from setChecked, so checking a button through
    // SyncViewButtons or SetListModeButtons does not start its slot.
    const auto button = [this](QAbstractButton *b, void (ResultsViews::*slot)()) {
        if (b)
            connect(b, &QAbstractButton::clicked, this, slot);
    };
    button(p.DetailsViewButton, &ResultsViews::OnDetailsViewClicked);
    button(p.ThumbViewButton, &ResultsViews::OnThumbViewClicked);
    button(p.ColumnViewButton, &ResultsViews::OnColumnViewClicked);
    button(p.CoverFlowViewButton, &ResultsViews::OnCoverFlowViewClicked);
    button(p.NormalListButton, &ResultsViews::OnNormalList);
    button(p.FileListButton, &ResultsViews::OnFileList);
    button(p.FilteredListButton, &ResultsViews::OnFilteredList);
    // The signal belongs to PictureFlow: for slides of another kind, or a null pointer, the cast
    // gives null and nothing is connected. qOverload picks the signal that takes a qint64, and the
    // direct connection runs the slot before the emit returns.
    if (auto *flow = dynamic_cast<PictureFlow *>(p.CoverFlow))
        connect(flow, qOverload<qint64>(&PictureFlow::showSlide), this, &ResultsViews::PressedSlideIndex,
                Qt::DirectConnection);
}

QString ResultsViews::GetTotalFoundText(qint64 bytes, int files, int folders)
{
    // The casts expect counts of 0 or more: -1 would turn into 2^64 - 1.
    return TotalFoundText(quint64(bytes), quint64(files), quint64(folders));
}

QString ResultsViews::GetSizeText(qint64 bytes)
{
    return SizeText(quint64(bytes), 8);
}

QString ResultsViews::GetVolumeSizeText(qint64 bytes)
{
    return SizeText(quint64(bytes), 8);
}

qint64 ResultsViews::GetParentId(qint64 id) const
{
    return m_ctx.Entries.GetParentId(id, m_ctx.ListMode());
}

void ResultsViews::SetFilterMark(qint64 id, char mark)
{
    // Through quint8 the mark is 0 to 255 whether or not char is signed: char(-1) arrives as 255.
    m_ctx.Entries.SetFilterMark(id, quint8(mark), m_ctx.ListMode());
}

void ResultsViews::CheckedRightTreeWidgetItem(QTreeWidgetItem *row, int column)
{
    m_checks.CheckedRightTreeWidgetItem(row, column);
}

// Serves both a click on the item and the Space key, which send the item alone, without a column.
void ResultsViews::ListItemSelectionChanged(QListWidgetItem *item)
{
    m_checks.ListItemSelectionChanged(item);
}

void ResultsViews::ClearAllCheckMarks()
{
    m_checks.ClearAllCheckMarks();
}

void ResultsViews::ShowRightTreeWidgetItem(QTreeWidgetItem *item)
{
    m_details.ShowRightTreeWidgetItem(item);
}

void ResultsViews::ShowRightThumbAndListWidgetItem(QTreeWidgetItem *item)
{
    m_list.ShowRightThumbAndListWidgetItem(item);
}

void ResultsViews::ShowRootChild()
{
    m_first.ShowRootChild();
}

void ResultsViews::OnRightTreeWidgetItemShow(QTreeWidgetItem *item, int column)
{
    m_switcher.OnRightTreeWidgetItemShow(item, column);
}

void ResultsViews::OpenFolderContents(QTreeWidgetItem *row, int column)
{
    m_switcher.OpenFolderContents(row, column);
}

void ResultsViews::OpenFolderContentsInColumnView(QListWidgetItem *item)
{
    m_switcher.OpenFolderContentsInColumnView(item);
}

void ResultsViews::SelectFlowViewSlide(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    m_switcher.SelectFlowViewSlide(current, previous);
}

void ResultsViews::PressedSlideIndex(qint64 id)
{
    m_switcher.PressedSlideIndex(id);
}

void ResultsViews::OnThumbViewClicked()
{
    m_switcher.OnThumbViewClicked();
}

void ResultsViews::OnDetailsViewClicked()
{
    m_switcher.OnDetailsViewClicked();
}

void ResultsViews::OnColumnViewClicked()
{
    m_switcher.OnColumnViewClicked();
}

void ResultsViews::OnCoverFlowViewClicked()
{
    m_switcher.OnCoverFlowViewClicked();
}

void ResultsViews::OnNormalList()
{
    m_modes.OnNormalList();
}

void ResultsViews::OnFileList()
{
    m_modes.OnFileList();
}

void ResultsViews::OnFilteredList()
{
    m_modes.OnFilteredList();
}

// Through Hooks.StartFilter this runs from a later turn of the event loop, after the hook itself
// has returned.
void ResultsViews::OnFilterStart()
{
    m_filter.OnFilterStart();
}
