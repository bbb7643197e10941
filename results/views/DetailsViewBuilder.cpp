/*
 * Fills the details list, and the cover flow above it, with the children of a folder, type or
 * group. A fill first clears the view with sorting off, then walks the result store, makes a row
 * for each entry that passes its tests, and hands all rows to AddRows in one batch, which sizes
 * the columns and turns sorting on. Only after that can a selection be restored or slides be
 * added, since both read the sorted view. The methods share the context's shown folder id,
 * selected row id and busy flag; a fill that sets the flag must clear it on every way out.
 */
#include "results/views/DetailsViewBuilder.h"

#include "results/model/EntryIds.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/views/CheckCodes.h"
#include "results/views/CoverFlowSlides.h"
#include "results/views/DetailsColumn.h"
#include "results/views/DetailsRowItem.h"
#include "results/views/DetailsRows.h"
#include "results/views/FillProgress.h"
#include "results/views/KindIcons.h"
#include "results/views/LeftColumn.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViewContext.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

qint64 LeftId(const QTreeWidgetItem *item)
{
    return LeftItemIndex::ItemId(item);
}

// The children filed under one id, newest first, without copying them.
template <typename Fn>
void ForEachChild(const ResultStore &store, qint64 parent, Fn fn)
{
    // The walk relies on entries with equal keys standing next to each other. The callback must
    // not add or remove children, as that could invalidate the iterator.
    const auto &children = store.ChildrenHash;
    // The position counts every child, also those the callback passes over, so it can run ahead of
    // the number of rows made.
    int position = 0;
    for (auto it = children.constFind(parent); it != children.cend() && it.key() == parent; ++it, ++position)
        fn(position, it.value());
}

// Widths of the name column: the names of found files often differ only in
// their middle (capture date, camera, picture size), so the column widens
// until the longest names show whole, up to a limit that keeps the kind and
// size columns in view; longer names are elided in the middle and shown
// whole in their tool tips.
constexpr int MaxNameColumnWidth = 640;
// Only the names with the most characters are measured.
constexpr int MeasuredNames = 64;

// What the name column takes from its width besides the text: the check box,
// the icon and the margins around them and the text, in the view's style.
int NameCellOverhead(const QTreeWidget *view)
{
    // An imaginary cell is laid out by the style itself, so the result follows the platform's own
    // check box size and spacing.
    QStyleOptionViewItem option;
    option.initFrom(view);
    // The style leaves room only for the parts named here; without these flags the text would
    // start at the left edge and the overhead come out too small.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
                      | QStyleOptionViewItem::HasDisplay;
    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
    option.text = QStringLiteral("x");
    option.rect = QRect(0, 0, 1000, 18);
    QStyle *style = view->style();
    // Where the text starts, after the check box and the icon.
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    // The style's margin plus one pixel is counted on both sides of the text: a margin of 2 gives
    // 2 * (2 + 1) = 6 pixels.
    const int textMargins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    return text.left() + textMargins + (view->rootIsDecorated() ? view->indentation() : 0);
}

// The width of the widest text of a column among the rows: only the texts
// with the most characters are measured. A row that knows the length of its
// text without making it is asked for that first, and only the rows that
// may be among the longest make their texts.
int WidestText(const QList<QTreeWidgetItem *> &rows, int column)
{
    // Gives the range in which a row's text length lies. A row that cannot tell has its text made,
    // and both bounds are then the exact length.
    const auto lengthBounds = [&](int i, qsizetype *low, qsizetype *high) {
        const auto *row = DetailsRowItem::Of(rows.at(i));
        if (!row || !row->TextLengthBounds(column, low, high))
            *low = *high = rows.at(i)->text(column).size();
    };
    // The shortest of the measured count's longest lower bounds (lengths
    // past the last bucket count as its length): a row whose text is
    // shorter cannot be among the measured ones.
    constexpr qsizetype Buckets = 1024;
    // With 64 rows or fewer this stays 0, so no row is dropped below and all are measured.
    qsizetype least = 0;
    if (rows.size() > MeasuredNames) {
        std::vector<int> counts(Buckets, 0);
        for (int i = 0; i < rows.size(); ++i) {
            qsizetype low = 0, high = 0;
            lengthBounds(i, &low, &high);
            // The lower bound is counted because the row surely has that many characters; counting
            // the upper one could set the limit too high and drop a row that belongs among the
            // longest.
            ++counts[size_t(std::min(low, Buckets - 1))];
        }
        // Adds up the buckets from the longest down until 64 rows are covered. With 40 rows of at
        // least 30 characters and 30 rows of at least 28, the sum goes from 40 to 70 and the limit
        // is 28.
        int seen = 0;
        for (least = Buckets - 1; least > 0; --least) {
            seen += counts[size_t(least)];
            if (seen >= MeasuredNames)
                break;
        }
    }
    // The measured rows are the MeasuredNames longest, ties going to the
    // later row. Rows as long as the shortest of them are gathered from the
    // last row back, only as many as could be measured: an earlier one of
    // that length loses to all of them.
    std::vector<std::pair<qsizetype, int>> lengths; // characters, row
    int atLeast = 0;
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        qsizetype low = 0, high = 0;
        lengthBounds(i, &low, &high);
        // Even the longest text this row could have is below the limit, so it is skipped without
        // making the text.
        if (high < least)
            continue;
        const qsizetype length = low == high ? low : rows.at(i)->text(column).size();
        // The counter moves only for rows exactly at the limit, as the first test fails for
        // others. The first 64 of them from the end are kept; longer rows are always kept.
        if (length == least && atLeast++ >= MeasuredNames)
            continue;
        lengths.emplace_back(length, i);
    }
    // Taken only now that the vector has stopped growing, since an append could invalidate the
    // iterator. The minimum covers lists with fewer than 64 entries, and an empty one gives width
    // 0.
    const auto measured = lengths.begin() + std::min<qsizetype>(MeasuredNames, qsizetype(lengths.size()));
    // Pairs compare by length and then by row number, both descending, so (30, 7) comes before
    // (30, 2): this is the tie rule the gathering above counts on.
    std::partial_sort(lengths.begin(), measured, lengths.end(), std::greater<>());
    int widest = 0;
    for (auto it = lengths.begin(); it != measured; ++it) {
        const QTreeWidgetItem *row = rows.at(it->second);
        // The text with the most characters need not be the widest in pixels, as a few wide
        // letters can outgrow many narrow ones; hence all gathered candidates are measured, each
        // in its row's font.
        widest = std::max(widest, QFontMetrics(row->font(column)).horizontalAdvance(row->text(column)));
    }
    return widest;
}

// The kind and size columns widen until their longest texts show whole
// (never narrower than their headers); they do not narrow again, so the
// columns stay put between folders.
void WidenTextColumn(QTreeWidget *view, const QList<QTreeWidgetItem *> &rows, int column)
{
    const int widest = WidestText(rows, column);
    QHeaderView *header = view->header();
    // The style's margins on both sides and 8 pixels of slack. With a style margin of 2 this is
    // 14, so a text of 60 pixels asks for 74, and a header that needs 80 wins.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
    const int wanted = std::max(widest + margins, header->sectionSizeHint(column));
    if (wanted > header->sectionSize(column))
        header->resizeSection(column, wanted);
}

void WidenNameColumn(QTreeWidget *view, const QList<QTreeWidgetItem *> &rows)
{
    if (rows.isEmpty())
        return;
    const int widest = WidestText(rows, DetailsColumn::Name);
    // The vertical scroll bar the new rows bring may not be laid out yet.
    QHeaderView *header = view->header();
    // The bar's width is taken off in advance while it is hidden, or the columns could be pushed
    // out of view once it appears.
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    // Uses the present widths of the kind and size columns, so those must be widened first. A
    // hidden view has no dependable width yet, and only the fixed limit applies.
    const int room = view->isVisible() ? view->viewport()->width() - header->sectionSize(DetailsColumn::Kind)
                                             - header->sectionSize(DetailsColumn::Size)
                                             - (view->verticalScrollBar()->isVisible() ? 0 : scrollBar)
                                       : MaxNameColumnWidth;
    // The smallest of the three wins: a text of 500 with an overhead of 60 wants 560, but with
    // room for 450 it gets 450. A small or even negative room does no harm, as the column is only
    // ever widened.
    const int wanted = std::min({widest + NameCellOverhead(view), room, MaxNameColumnWidth});
    if (wanted > header->sectionSize(DetailsColumn::Name))
        header->resizeSection(DetailsColumn::Name, wanted);
}

} // namespace

DetailsViewBuilder::DetailsViewBuilder(ResultsViewContext &context)
    : m_ctx(context)
{
}

bool DetailsViewBuilder::IsGroupId(qint64 id)
{
    return id == EntryIds::PhotoGroupFolder || id == EntryIds::AudioGroupFolder || id == EntryIds::VideoGroupFolder;
}

// Sorting goes off before the rows change, so a batch is not sorted while it is being added;
// AddRows turns it on again. Clearing deletes the old items, so no pointer to a former row may be
// used afterwards.
void DetailsViewBuilder::PrepareView()
{
    QTreeWidget *view = m_ctx.Pane.DetailsTree;
    view->setIconSize(QSize(16, 16));
    view->setSortingEnabled(false);
    view->clear();
}

// Expects an empty view with sorting off, as PrepareView leaves it. The view takes ownership of
// the rows.
void DetailsViewBuilder::AddRows(const QList<QTreeWidgetItem *> &rows)
{
    QTreeWidget *view = m_ctx.Pane.DetailsTree;
    // Rows put in name order first (when the view sorts by name) make the
    // view's own sort a pass that compares ranks and moves nothing. The
    // cover flow's list is sorted too: its slides follow the rows.
    const bool sorted = true;
    QList<QTreeWidgetItem *> ordered;
    // The list stays empty when the view sorts by another column or when a row cannot be ranked;
    // the rows then go in as gathered and the view's sort does the whole work.
    if (view->sortColumn() == DetailsColumn::Name && view->header()->sortIndicatorSection() == DetailsColumn::Name)
        ordered = DetailsRowItem::InNameOrder(rows, view->header()->sortIndicatorOrder());
    view->addTopLevelItems(ordered.isEmpty() ? rows : ordered);
    ordered.clear();
    if (!rows.isEmpty()) {
        // Both columns come before the name column, whose room is what they leave over.
        WidenTextColumn(view, rows, DetailsColumn::Kind);
        WidenTextColumn(view, rows, DetailsColumn::Size);
    }
    WidenNameColumn(view, rows);
    // Sorted once, after the batch.
    view->setSortingEnabled(sorted);
}

// Reads the row ids from top to bottom as the view stands now and passes them to the cover flow,
// so the slides take the order of the latest sort.
void DetailsViewBuilder::FollowListOrder()
{
    CoverFlowSlides *flow = m_ctx.Pane.CoverFlow;
    QTreeWidget *view = m_ctx.Pane.DetailsTree;
    if (!flow || !view || flow->slideCount() == 0)
        return;
    QList<qint64> ids;
    ids.reserve(view->topLevelItemCount());
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        ids.append(DetailsRowItem::IdOf(view->topLevelItem(i)));
    flow->ReorderSlides(ids);
}

// Marks a fill as running and locks the view buttons and the back button. Each call needs an
// EndFullFrame, also on an early return, or the buttons stay disabled and the busy flag stays set.
void DetailsViewBuilder::BeginFullFrame(bool killHelpers)
{
    if (killHelpers) {
        m_ctx.Hooks.CallKillFileUtilProcesses();
        ResultsViewContext::Show(m_ctx.Pane.PreviewTextPanel, false);
        ResultsViewContext::Show(m_ctx.Pane.PreviewTextLabel, false);
    }
    m_ctx.Busy.ResultsViewFilling = true;
    m_ctx.SetViewButtonsEnabled(false);
    ResultsViewContext::Enable(m_ctx.Pane.BackButton, false);
}

// Undoes BeginFullFrame and also enables the two recover buttons, which that method does not
// touch. The busy flag falls last, so the buttons change while the fill still counts as running.
void DetailsViewBuilder::EndFullFrame()
{
    m_ctx.SetViewButtonsEnabled(true);
    ResultsViewContext::Enable(m_ctx.Pane.BackButton, true);
    ResultsViewContext::Enable(m_ctx.Pane.RecoverToolButton, true);
    ResultsViewContext::Enable(m_ctx.Pane.RecoverButton, true);
    m_ctx.Busy.ResultsViewFilling = false;
}

void DetailsViewBuilder::ShowGroupPicture(qint64 id)
{
    if (IsGroupId(id))
        ShowClickToPreview();
}

void DetailsViewBuilder::ShowClickToPreview()
{
    if (!m_ctx.Pane.PreviewPicture)
        return;
    m_ctx.Pane.PreviewPicture->setPixmap(QPixmap(QString::fromLatin1(KindIcons::ClickToPreview)));
    m_ctx.Pane.PreviewPicture->show();
}

void DetailsViewBuilder::SetItemName(const QString &name)
{
    if (m_ctx.Pane.SlideNameLabel)
        m_ctx.Pane.SlideNameLabel->setText(name);
}

void DetailsViewBuilder::ShowRightTreeWidgetItem(QTreeWidgetItem *leftItem)
{
    if (!leftItem)
        return;
    PrepareView();
    m_ctx.Hooks.CallKillFileUtilProcesses();
    ResultsViewContext::Show(m_ctx.Pane.PreviewTextPanel, false);
    ResultsViewContext::Show(m_ctx.Pane.PreviewTextLabel, false);
    if (m_ctx.State.DetailsViewActive || m_ctx.State.CoverFlowViewActive)
        ResultsViewContext::Show(m_ctx.Pane.PreviewPicture, true);
    const qint64 id = LeftId(leftItem);
    // The helpers were stopped and the text preview hidden above, so this call is told not to do
    // it again.
    BeginFullFrame(false);
    m_ctx.State.ShownFolderId = quint64(id);

    const DetailsRows maker(m_ctx.FsClass());
    QList<QTreeWidgetItem *> rows;
    // Counts children that may be skipped below too, so it is an upper limit for the rows and the
    // full range of the progress bar.
    const qsizetype children = m_ctx.Store.ChildrenHash.count(id);
    rows.reserve(children);
    FillProgress progress(m_ctx.Pane.BuildProgressBar, int(children));
    ForEachChild(m_ctx.Store, id, [&](int i, TREEITEM *holder) {
        if (!holder || !holder->Record)
            return;
        const tagNTDIR &r = *holder->Record;
        if (r.Id == 0 && r.ParentId == 0)
            return;
        // Steps at positions 0, 1, 50, 100 and so on; a skipped child at such a position gives no
        // step.
        if (i % 50 == 0 || i == 1)
            progress.Step(i);
        const QString name = DetailsRows::ShownName(r.Name);
        // The label takes the name of the first row gathered, which need not be the top row once
        // the view has sorted.
        if (rows.isEmpty())
            SetItemName(name);
        rows.append(maker.FileRow(r, name, r.Id, r.ParentId, r.CheckState1, true, r.Category));
    });
    AddRows(rows);
    progress.Hide();
    // Must follow AddRows: it searches the filled view, and its fallback is the top row in sorted
    // order.
    RestoreRightSelection();
    ShowGroupPicture(id);
    EndFullFrame();
}

// Fills from the same children and check states as ShowRightTreeWidgetItem, but empties the
// preview picture, shows no progress, keeps entries whose ids are both 0 and leaves the selection
// alone.
void DetailsViewBuilder::ShowEntryFolderInDetails(QTreeWidgetItem *leftItem)
{
    if (!leftItem)
        return;
    PrepareView();
    BeginFullFrame(true);
    if (m_ctx.Pane.PreviewPicture) {
        m_ctx.Pane.PreviewPicture->setPixmap(QPixmap());
        m_ctx.Pane.PreviewPicture->show();
    }
    const qint64 id = LeftId(leftItem);
    m_ctx.State.ShownFolderId = quint64(id);
    const DetailsRows maker(m_ctx.FsClass());
    QList<QTreeWidgetItem *> rows;
    ForEachChild(m_ctx.Store, id, [&](int, TREEITEM *holder) {
        if (!holder || !holder->Record)
            return;
        const tagNTDIR &r = *holder->Record;
        const QString name = DetailsRows::ShownName(r.Name);
        if (rows.isEmpty())
            SetItemName(name);
        rows.append(maker.FileRow(r, name, r.Id, r.ParentId, r.CheckState1, true, r.Category));
    });
    AddRows(rows);
    EndFullFrame();
}

void DetailsViewBuilder::ShowFilteredFolderInDetails(qint64 folderId)
{
    PrepareView();
    m_ctx.Pane.DetailsTree->setFont(QFont(QStringLiteral("Lucida Grande"), 11));
    BeginFullFrame(true);
    if (m_ctx.Pane.PreviewPicture && (m_ctx.State.ColumnViewActive || m_ctx.State.CoverFlowViewActive)) {
        m_ctx.Pane.PreviewPicture->setPixmap(QPixmap());
        m_ctx.Pane.PreviewPicture->show();
    }
    // A folder that is not in the left tree leaves the list empty; the frame still has to be
    // closed here.
    if (!m_ctx.LeftIndex.Find(folderId)) {
        EndFullFrame();
        return;
    }
    const bool filtered = m_ctx.ListMode() == 3;
    const DetailsRows maker(m_ctx.FsClass());
    QList<QTreeWidgetItem *> rows;
    ForEachChild(m_ctx.Store, folderId, [&](int, TREEITEM *holder) {
        if (!holder || !holder->Record)
            return;
        const tagNTDIR &r = *holder->Record;
        // Outside list mode 3 every child is passed over and the list stays empty. In that mode
        // the record must be in the filter and name this folder as its own parent, not merely be
        // filed under it.
        if (!filtered || !r.InFilter || r.ParentId != folderId)
            return;
        const QString name = DetailsRows::ShownName(r.Name);
        if (rows.isEmpty())
            SetItemName(name);
        rows.append(maker.FileRow(r, name, r.Id, r.ParentId, r.CheckState3, true, r.Category));
    });
    AddRows(rows);
    RestoreRightSelection();
    ShowGroupPicture(folderId);
    EndFullFrame();
}

// Finds the file list check state of an entry through its parent's children; 0 when there is no
// match, which FolderRow shows as a row without a check box.
quint8 DetailsViewBuilder::FileListStateOf(qint64 listId, bool lastWins) const
{
    const qint64 parent = m_ctx.Entries.GetParentId(listId, m_ctx.ListMode());
    if (!lastWins) {
        TREEITEM *holder = m_ctx.Entries.FindChild(parent, listId, true);
        return holder ? holder->Record->CheckState2 : 0;
    }
    // The walk does not stop at a match. Children come newest first, so the oldest match decides:
    // states 1 and then 3 give 3.
    quint8 state = 0;
    ForEachChild(m_ctx.Store, parent, [&](int, TREEITEM *holder) {
        if (holder && holder->Record && holder->Record->ListId == listId)
            state = holder->Record->CheckState2;
    });
    return state;
}

void DetailsViewBuilder::ShowTypeFilesInDetails(qint64 typeId)
{
    const ResultStore &store = m_ctx.Store;
    PrepareView();
    // Sets the busy flag directly instead of calling BeginFullFrame, so the buttons keep their
    // state; the last line has to clear it again.
    m_ctx.Busy.ResultsViewFilling = true;
    const DetailsRows maker(m_ctx.FsClass());
    QList<QTreeWidgetItem *> rows;
    const EntryHash<qint64, TREEITEM *> &entries = store.TypeEntryHash;
    const qsizetype typed = entries.count(typeId);
    rows.reserve(typed);
    FillProgress progress(m_ctx.Pane.BuildProgressBar, int(typed));
    int files = 0;
    for (auto it = entries.constFind(typeId); it != entries.cend() && it.key() == typeId; ++it) {
        TREEITEM *holder = it.value();
        if (!holder || !holder->Record || holder->Record->IsFolder())
            continue;
        const tagNTDIR &r = *holder->Record;
        ++files;
        // Counts only the files kept, stepping at 1, 100, 200 and so on. Folders are part of the
        // bar's range but not of this count, so it can stop short of the end before it is hidden.
        if (files == 1 || files % 100 == 0)
            progress.Step(files);
        const QString name = DetailsRows::ShownName(store.FileNameHash.value(r.ListId));
        // The file list's own ids go into the id columns, and the check state is looked up under
        // the entry's parent rather than read from this record.
        QTreeWidgetItem *row = maker.FileRow(r, name, r.ListId, r.TypeId, FileListStateOf(r.ListId, false), false, 0);
        rows.append(row);
    }
    AddRows(rows);
    progress.Hide();
    RestoreRightSelection();
    ShowGroupPicture(typeId);
    m_ctx.Busy.ResultsViewFilling = false;
}

void DetailsViewBuilder::ShowCategoryTypesInDetails(qint64 groupId)
{
    PrepareView();
    const DetailsRows maker(m_ctx.FsClass());
    QList<QTreeWidgetItem *> rows;
    // A copy of the type ids, so the loop does not depend on the hash staying unchanged while the
    // extension name hook runs.
    const QList<qint64> types = m_ctx.Store.GroupTypeHash.values(groupId);
    for (qint64 type : types)
        rows.append(maker.FolderRow(m_ctx.Hooks.CallGetExtensionName(type), type, groupId,
                                    FileListStateOf(type, true)));
    AddRows(rows);
    RestoreRightSelection();
    ShowGroupPicture(groupId);
}

void DetailsViewBuilder::ShowChildFoldersInDetails(qint64 nodeId)
{
    PrepareView();
    const DetailsRows maker(m_ctx.FsClass());
    QList<QTreeWidgetItem *> rows;
    ForEachChild(m_ctx.Store, nodeId, [&](int, TREEITEM *holder) {
        if (!holder || !holder->Record)
            return;
        const tagNTDIR &r = *holder->Record;
        if (r.ListKind != 1 || !r.IsFolder())
            return;
        // The parent column gets the node that is shown, not the parent stored in the record.
        rows.append(maker.FolderRow(DetailsRows::ShownName(r.Name), r.ListId, nodeId, r.CheckState2));
    });
    AddRows(rows);
    RestoreRightSelection();
    ShowGroupPicture(nodeId);
}

// Selects the row with the remembered id, or else the top row, and then remembers the row it
// chose. An empty view leaves the remembered id as it was, so a later fill can still find it.
void DetailsViewBuilder::RestoreRightSelection()
{
    QTreeWidget *view = m_ctx.Pane.DetailsTree;
    const qint64 wanted = m_ctx.State.SelectedRightId;
    QTreeWidgetItem *hit = nullptr;
    for (QTreeWidgetItemIterator it(view); *it && !hit; ++it)
        if (DetailsRowItem::IdOf(*it) == wanted)
            hit = *it;
    if (!hit)
        hit = view->topLevelItemCount() > 0 ? view->topLevelItem(0) : nullptr;
    if (!hit)
        return;
    hit->setSelected(true);
    m_ctx.State.SelectedRightId = DetailsRowItem::IdOf(hit);
    view->scrollToItem(hit, QAbstractItemView::EnsureVisible);
}

void DetailsViewBuilder::ShowFolderInCoverFlow(QTreeWidgetItem *leftItem)
{
    if (!leftItem)
        return;
    SetItemName(QString());
    if (m_ctx.Pane.CoverFlow)
        m_ctx.Pane.CoverFlow->clear();
    const qint64 id = LeftId(leftItem);
    BeginFullFrame(false);
    m_ctx.State.ShownFolderId = quint64(id);
    PrepareView();

    const Qt::CheckState leftState = leftItem->checkState(LeftColumn::Label);
    const uint level = leftItem->text(LeftColumn::Level).toUInt();
    const int mode = m_ctx.ListMode();
    const DetailsRows maker(m_ctx.FsClass());
    const QImage folderImage(QString::fromLatin1(KindIcons::Folder));
    const QImage mediaImage(QString::fromLatin1(KindIcons::AudioVideoSlide));
    QList<QTreeWidgetItem *> rows;
    // Pictures wait here because the order of the slides is known only after the view has sorted.
    // Of two entries with the same id, the later one replaces the earlier.
    QHash<qint64, std::pair<QImage, QString>> slides; // picture and name by row id
    FillProgress progress(m_ctx.Pane.BuildProgressBar, int(m_ctx.Store.ChildrenHash.count(id)));
    ForEachChild(m_ctx.Store, id, [&](int i, TREEITEM *holder) {
        if (!holder || !holder->Record)
            return;
        tagNTDIR &r = *holder->Record;
        qint64 key = r.Id, parentKey = r.ParentId;
        if (mode == ListModes::FolderTree) {
            if (r.Id == 0 && r.ParentId == 0)
                return;
        } else if (mode == ListModes::FileList) {
            // A node shows only the entries one level below it: level 0 takes list kind 1 and
            // level 2 takes list kind 3, while anything deeper shows nothing.
            if ((r.ListId == 0 && r.TypeId == 0) || level > 2 || r.ListKind != level + 1)
                return;
            key = r.ListId;
            parentKey = r.TypeId;
        } else if (mode == ListModes::Filtered) {
            if (!r.InFilter || (r.Id == 0 && r.ParentId == 0))
                return;
        } else {
            return;
        }
        if (i % 20 == 0 || i == 1)
            progress.Step(i);
        // Points into the stored record, so the writes below change the scan results themselves
        // and not just the row. A partly checked folder leaves each child's state alone.
        quint8 *modeState = EntryLookup::ModeState(r, mode);
        // A fully checked or unchecked folder hands its state to its children.
        if (leftState == Qt::Checked)
            *modeState = 1;
        else if (leftState == Qt::Unchecked)
            *modeState = 3;
        const QString name = DetailsRows::ShownName(r.Name);
        // Made after the state was handed down, so the row already shows the inherited check mark.
        rows.append(maker.FileRow(r, name, key, parentKey, *modeState, true, r.Category));
        if (m_ctx.Pane.CoverFlow) {
            // Folders are tested first, so a folder named like a media file still gets the folder
            // picture. Other files get a null picture.
            const QImage &image = r.IsFolder()                            ? folderImage
                                  : KindIcons::IsAudioOrVideoName(name) ? mediaImage
                                                                        : QImage();
            slides.insert(key, {image, name});
        }
    });
    AddRows(rows);
    progress.Hide();
    // The slides in the order of the sorted list under them.
    if (m_ctx.Pane.CoverFlow) {
        QTreeWidget *view = m_ctx.Pane.DetailsTree;
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            const qint64 key = DetailsRowItem::IdOf(view->topLevelItem(i));
            // A row without a prepared slide is passed over, so every slide added has a row in the
            // list.
            const auto slide = slides.constFind(key);
            if (slide != slides.cend())
                m_ctx.Pane.CoverFlow->addSlide(slide->first, key, slide->second);
        }
    }

    const qint64 selected = m_ctx.State.SelectedRightId;
    if (CoverFlowSlides *flow = m_ctx.Pane.CoverFlow) {
        // The first slide is the default and stays in front when the remembered id has no slide;
        // the name label, emptied at the start, then stays empty.
        flow->setCenterIndex(0);
        flow->showSlide(0);
        for (int i = 0; i < flow->slideCount(); ++i) {
            if (flow->slideId(i) == selected) {
                flow->showSlide(i);
                SetItemName(flow->slideText(i));
                break;
            }
        }
    }
    // Unlike RestoreRightSelection this has no fallback: without a matching row nothing is
    // selected and the remembered id is kept.
    for (QTreeWidgetItemIterator it(m_ctx.Pane.DetailsTree); *it; ++it) {
        if (DetailsRowItem::IdOf(*it) == selected) {
            (*it)->setSelected(true);
            m_ctx.State.SelectedRightId = selected;
            m_ctx.Pane.DetailsTree->scrollToItem(*it, QAbstractItemView::EnsureVisible);
            break;
        }
    }
    EndFullFrame();
}
