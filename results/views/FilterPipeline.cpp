/*
 * Builds the filtered list, which keeps deleted files and files found by signature, together with
 * the folders leading to them. OnFilterStart drives the run: BuildFilterList marks matching
 * records and flags folders in the hidden normal tree, that tree is copied to the hidden filtered
 * tree, and the copy is pruned, unchecked and marked before it is shown. The steps communicate
 * through FilterIdList, FilterMatchHash and the Level text of the tree items, so their order
 * matters. FilteredIds outlives the run so that the next one can undo its marks.
 */
#include "results/views/FilterPipeline.h"

#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/views/LeftColumn.h"
#include "results/views/CheckCodes.h"
#include "results/views/CoverFlowSlides.h"
#include "results/views/DetailsViewBuilder.h"
#include "results/views/KindIcons.h"
#include "results/views/LeftItemIndex.h"
#include "results/views/LeftTreeModes.h"
#include "results/views/ListViewBuilder.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViewContext.h"
#include "device/FormatSizeText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSet>
#include <QTreeWidgetItemIterator>

namespace {

constexpr int EventIntervalMs = 100;

// Lets pending events run, at most every EventIntervalMs.
class EventPacer
{
public:
    // The first call runs events at once; the clock restarts after they return, so slow handlers
    // do not shorten the next pause.
    void Run()
    {
        if (m_started && m_clock.elapsed() < EventIntervalMs)
            return;
        QCoreApplication::processEvents();
        m_clock.start();
        m_started = true;
    }

private:
    QElapsedTimer m_clock;
    bool m_started = false;
};

// Codes kept in the Level text of tree items. MarkKeptFolders writes Keep and Drop,
// PruneFilteredTree acts on Drop, and MarkFilteredTree overwrites what is left with Marked.
const QString Keep = QStringLiteral("4");
const QString Drop = QStringLiteral("5");
const QString Marked = QStringLiteral("1");

} // namespace

FilterPipeline::FilterPipeline(ResultsViewContext &context, DetailsViewBuilder &details, ListViewBuilder &list,
                               LeftTreeModes &modes)
    : m_ctx(context)
    , m_details(details)
    , m_list(list)
    , m_modes(modes)
{
}

bool FilterPipeline::IsDeletedFile(const tagNTDIR *record)
{
    return record && (record->Flags & 0x20) && record->Deleted;
}

bool FilterPipeline::IsFoundBySignature(const tagNTDIR *record)
{
    return record && (record->Flags & 0x20) && record->FoundBySignature;
}

// The text is looked up in the ScanResults translation context; without a translation there it
// appears as written.
void FilterPipeline::Status(const char *text)
{
    m_ctx.Hooks.CallSetBusyMaskText(QCoreApplication::translate("ScanResults", text));
}

// Undoes the marks of the previous run, using both the folder ids left by MarkFilteredTree and the
// matches in FilterMatchHash. An id may occur in both: the second time InFilter is already 0, so
// the check state is not touched again.
void FilterPipeline::ClearFilterMarks()
{
    ResultStore &store = m_ctx.Store;
    const quint8 bit = EntryLookup::CountedBit(3);
    QList<qint64> ids = FilteredIds;
    for (auto it = store.FilterMatchHash.cbegin(); it != store.FilterMatchHash.cend(); ++it)
        ids.append(qint64(it.key()));
    for (qint64 id : std::as_const(ids)) {
        TREEITEM *holder = store.ItemHash.value(id, nullptr);
        if (!holder || !holder->Record)
            continue;
        tagNTDIR &r = *holder->Record;
        if (r.InFilter) {
            r.CheckState3 = 3;
            r.MarkedMode &= quint8(~bit);
        }
        r.InFilter = 0;
        m_ctx.Entries.SetFilterMark(id, 0, m_ctx.ListMode());
    }
    store.FilterMatchHash.clear();
}

void FilterPipeline::BuildFilterList()
{
    ResultStore &store = m_ctx.Store;
    store.FilterIdList.clear();
    // A copy of the keys, because the pacer runs events inside the loop. Each key is looked up
    // afresh, and one that has gone is skipped.
    const QList<qint64> keys = store.ItemHash.keys();
    m_ctx.Totals.FilteredBytes = 0;
    m_ctx.Totals.FilteredFiles = 0;
    m_ctx.Hooks.CallSetBusyMaskProgress(0, int(keys.size()), true);
    EventPacer pacer;
    bool cleared = false;
    for (int j = 0; j < keys.size(); ++j) {
        TREEITEM *holder = store.ItemHash.value(keys.at(j), nullptr);
        if (!holder || !holder->Record)
            continue;
        // Copied by value, so the size and ids used after the event pass do not depend on the
        // holder.
        const tagNTDIR record = *holder->Record;
        if (!IsFoundBySignature(&record) && !IsDeletedFile(&record))
            continue;
        // The old marks must go before the first new one is set, and only once, or this run's own
        // marks would be wiped.
        if (!cleared) {
            ClearFilterMarks();
            cleared = true;
        }
        // Here j counts keys, not matches, and keys that do not match never get this far, so the
        // bar can advance unevenly.
        if (j < 20 || j % 50 == 0) {
            pacer.Run();
            m_ctx.Hooks.CallSetBusyMaskProgress(j, int(keys.size()), true);
        }
        m_ctx.Totals.FilteredBytes += record.Size;
        ++m_ctx.Totals.FilteredFiles;
        if (TREEITEM *entry = store.ItemHash.value(record.Id, nullptr)) {
            entry->Record->InFilter = 1;
            m_ctx.Entries.SetFilterMark(record.Id, 1, m_ctx.ListMode());
            store.FilterMatchHash.insert(quint64(record.Id), entry->Record.get());
        }
        TREEITEM *parent = store.ItemHash.value(record.ParentId, nullptr);
        if (parent) {
            parent->Record->InFilter = 1;
            m_ctx.Entries.SetFilterMark(record.ParentId, 1, m_ctx.ListMode());
        }
        // Added for each match, even when the parent has no entry, so an empty list means that
        // nothing matched; OnFilterStart relies on this. Three matches in folder 7 add 7 three
        // times, and MarkKeptFolders skips the repeats.
        store.FilterIdList.append(record.ParentId);
        if (parent)
            store.FilterMatchHash.insert(quint64(record.ParentId), parent->Record.get());
    }
    if (!store.FilterIdList.isEmpty())
        MarkKeptFolders();
    m_ctx.Hooks.CallSetBusyMaskProgress(0, 0, false);
}

// Works on the hidden normal tree before it is copied, since pruning reads these codes from the
// copy.
void FilterPipeline::MarkKeptFolders()
{
    QTreeWidget *normal = m_ctx.Pane.HiddenNormalTree;
    if (!normal)
        return;
    const QList<qint64> &ids = m_ctx.Store.FilterIdList;
    // Everything starts as dropped, which also overwrites codes left by an earlier run.
    for (QTreeWidgetItemIterator it(normal); *it; ++it)
        (*it)->setText(LeftColumn::Level, Drop);
    m_ctx.Hooks.CallSetBusyMaskProgress(0, int(ids.size()), true);
    LeftItemIndex index(normal);
    QSet<qint64> done;
    QList<QTreeWidgetItem *> kept;
    for (int k = 0; k < ids.size(); ++k) {
        if (k % 50 == 0)
            m_ctx.Hooks.CallSetBusyMaskProgress(k, int(ids.size()), true);
        if (done.contains(ids.at(k)))
            continue;
        done.insert(ids.at(k));
        if (QTreeWidgetItem *item = index.Find(ids.at(k))) {
            item->setText(LeftColumn::Level, Keep);
            kept.append(item);
        }
    }
    // Every ancestor of a kept folder is kept; each is walked up once.
    QSet<QTreeWidgetItem *> raised;
    // An item in raised already has its ancestors raised, so the climb can stop there. With A/B/C
    // and A/B/D kept, the first climb raises C, B and A; the second raises D and stops at B.
    for (QTreeWidgetItem *item : std::as_const(kept)) {
        for (QTreeWidgetItem *up = item; up && !raised.contains(up); up = up->parent()) {
            raised.insert(up);
            up->setText(LeftColumn::Level, Keep);
        }
    }
}

void FilterPipeline::CopyNormalToFilteredTree()
{
    LeftTreeModes::CopyTree(m_ctx.Pane.HiddenNormalTree, m_ctx.Pane.HiddenFilteredTree);
}

void FilterPipeline::PruneFilteredTree()
{
    QTreeWidget *tree = m_ctx.Pane.HiddenFilteredTree;
    if (!tree)
        return;
    // A dropped folder has no kept descendants, so its whole subtree goes.
    QList<QTreeWidgetItem *> doomed;
    // An explicit stack instead of recursion, so deep folders do not use up the call stack.
    // Children are pushed last to first and therefore come off in tree order.
    QList<QTreeWidgetItem *> stack;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        stack.append(tree->topLevelItem(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem *item = stack.takeLast();
        // Not descending matters: deleting an item deletes its children too, so a child listed as
        // well would be deleted twice. Deletion waits until the walk is over.
        if (item->text(LeftColumn::Level) == Drop) {
            doomed.append(item);
            continue;
        }
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.append(item->child(i));
    }
    for (QTreeWidgetItem *item : std::as_const(doomed))
        delete item;
}

// Has to run before MarkFilteredTree, which copies these check states into CheckState3.
void FilterPipeline::ResetFilteredChecks()
{
    if (QTreeWidget *tree = m_ctx.Pane.HiddenFilteredTree) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            (*it)->setCheckState(LeftColumn::Label, Qt::Unchecked);
            (*it)->setText(LeftColumn::CheckCode, QStringLiteral("0"));
        }
    }
}

void FilterPipeline::MarkFilteredTree()
{
    const ResultStore &store = m_ctx.Store;
    FilteredIds.clear();
    QTreeWidget *tree = m_ctx.Pane.HiddenFilteredTree;
    if (!tree)
        return;
    EventPacer pacer;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        // Already handled items are skipped, and their ids are then not added to FilteredIds.
        if (item->text(LeftColumn::Level) == Marked)
            continue;
        item->setText(LeftColumn::Level, Marked);
        const qint64 id = LeftItemIndex::ItemId(item);
        pacer.Run();
        if (TREEITEM *entry = store.ItemHash.value(id, nullptr)) {
            entry->Record->InFilter = 1;
            m_ctx.Entries.SetFilterMark(id, 1, m_ctx.ListMode());
            entry->Record->CheckState3 = CheckCodes::EntryStateFromQt(item->checkState(LeftColumn::Label));
        }
        // Added even when the id has no entry; ClearFilterMarks passes over such ids.
        FilteredIds.append(id);
    }
}

void FilterPipeline::EmptyPreviewArea()
{
    const ResultsPane &p = m_ctx.Pane;
    m_ctx.Hooks.CallPauseMovieView();
    m_ctx.Hooks.CallKillFileUtilProcesses();
    ResultsViewContext::Show(p.PreviewHint, false);
    ResultsViewContext::Show(p.ListPreviewHint, false);
    for (QLabel *label : {p.PreviewPicture, p.PreviewTextPanel, p.PreviewTextLabel}) {
        if (label) {
            label->clear();
            label->hide();
        }
    }
    m_details.ShowClickToPreview();
}

void FilterPipeline::OnFilterStart()
{
    const ResultStore &store = m_ctx.Store;
    const ResultsPane &p = m_ctx.Pane;
    m_ctx.SetListModeButtons(3);
    m_ctx.State.LeftTreeMode = 3;
    m_ctx.Hooks.CallShowBusyMask(true);
    Status("Creating fresh filter list...");
    // Lets the busy mask and its text be painted before the long pass over the entries.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    BuildFilterList();

    // No match: the views are emptied and the hidden filtered tree is left as it was.
    if (store.FilterIdList.isEmpty()) {
        if (p.DetailsTree)
            p.DetailsTree->clear();
        m_modes.ClearLeftTree();
        if (p.MarkedStatusLabel)
            p.MarkedStatusLabel->clear();
        if (p.ListView)
            p.ListView->clear();
        if (p.CoverFlow)
            p.CoverFlow->clear();
        if (p.SlideNameLabel)
            p.SlideNameLabel->clear();
    } else {
        Status("Removing duplicate entries...");
        CopyNormalToFilteredTree();
        Status("Filtering files...");
        PruneFilteredTree();
        Status("Marking items...");
        ResetFilteredChecks();
        Status("Updating list...");
        MarkFilteredTree();
        m_modes.RestoreFilteredTree();
        m_modes.ResetRightPane();
        // Only one view is filled; the cover flow is tested first, then details, then thumbnails.
        if (p.LeftTree && p.LeftTree->topLevelItemCount() > 0) {
            QTreeWidgetItem *first = p.LeftTree->topLevelItem(0);
            if (m_ctx.State.CoverFlowViewActive)
                m_details.ShowFolderInCoverFlow(first);
            else if (m_ctx.State.DetailsViewActive)
                m_details.ShowFilteredFolderInDetails(LeftItemIndex::ItemId(first));
            else if (m_ctx.State.ThumbViewActive)
                m_list.ShowRightThumbAndListWidgetItem(first);
            first->setExpanded(true);
        }
    }
    m_ctx.Hooks.CallShowBusyMask(false);
    // Built after the left tree was refilled or cleared, so the folder count belongs to the new
    // list.
    const QString text = TotalFoundText(m_ctx.Totals.FilteredBytes, quint64(m_ctx.Totals.FilteredFiles),
                                        quint64(m_modes.LeftItemCount()));
    m_ctx.State.TotalsTextFiltered = text;
    if (p.FoundTotalsLabel)
        p.FoundTotalsLabel->setText(LeftTreeModes::TotalsRichText(text));
    if (m_ctx.Totals.FilteredFiles == 0)
        EmptyPreviewArea();
    m_modes.Finish();
}
