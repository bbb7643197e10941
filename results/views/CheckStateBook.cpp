/*
 * Keeps three things in step when a check box changes: the boxes of the panes, the check state
 * each entry has for the present list mode, and the totals of marked files. A change in the right
 * pane or the list goes into the entry, down through the model below a folder, and up the left
 * tree, where each ancestor is judged again from its children. For single entries the totals
 * follow through one marking rule, which counts a file once per mode. The totals of the mode are
 * then copied to the window state, from which the status text is made.
 */
#include "results/views/CheckStateBook.h"

#include "device/FormatSizeText.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/views/CheckCodes.h"
#include "results/views/DetailsColumn.h"
#include "results/views/ImageItem.h"
#include "results/views/LeftColumn.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViewContext.h"
#include "scan/ScanCounters.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QQueue>
#include <QSet>
#include <QTreeWidgetItemIterator>

namespace {

// Both are bits of an entry's Flags; FileFlag also serves as the kind mask that narrows a lookup
// to files.
constexpr quint8 FileFlag = 0x20;
constexpr quint8 FolderFlag = 0x10;

// IsFileKind and IsFolderKind compare translated words, so they recognise a row only if its Kind
// text has the same translation.
QString Tr(const char *text)
{
    return QCoreApplication::translate("ScanResults", text);
}

// Ids and codes are kept as decimal text in the columns. An empty or non-numeric text reads as 0,
// which as a check code means unchecked.
qint64 Column(const QTreeWidgetItem *item, int column)
{
    return item->text(column).toLongLong();
}

bool IsFileKind(const QString &kind)
{
    return kind == Tr("File") || kind == Tr("Deleted File");
}

bool IsFolderKind(const QString &kind)
{
    return kind == Tr("Folder") || kind == Tr("Deleted Folder");
}

// Subtracts without going below zero: 8 taken from 5 gives 0, where plain unsigned arithmetic
// would wrap to a huge number.
quint64 Less(quint64 total, quint64 amount)
{
    return total >= amount ? total - amount : 0;
}

} // namespace

CheckStateBook::CheckStateBook(ResultsViewContext &context)
    : m_ctx(context)
{
}

// ---------------------------------------------------------------- entries --

void CheckStateBook::AddToTotals(int mode, quint64 size)
{
    MarkedTotals &t = m_ctx.Totals;
    // A mode outside 1 to 3 has no totals, here and in RemoveFromTotals, and changes nothing.
    if (mode == 1) {
        t.NormalMarkedBytes += size;
        ++t.NormalMarkedFiles;
    } else if (mode == 2) {
        t.FileListMarkedBytes += size;
        ++t.FileListMarkedFiles;
    } else if (mode == 3) {
        t.FilteredMarkedBytes += size;
        ++t.FilteredMarkedFiles;
    }
}

// RecountMarkedFolders can set these totals to zero without touching the counted bits of the
// records, so a later removal has to stop at zero.
void CheckStateBook::RemoveFromTotals(int mode, quint64 size)
{
    MarkedTotals &t = m_ctx.Totals;
    if (mode == 1) {
        t.NormalMarkedBytes = Less(t.NormalMarkedBytes, size);
        t.NormalMarkedFiles = quint32(Less(t.NormalMarkedFiles, 1));
    } else if (mode == 2) {
        t.FileListMarkedBytes = Less(t.FileListMarkedBytes, size);
        t.FileListMarkedFiles = quint32(Less(t.FileListMarkedFiles, 1));
    } else if (mode == 3) {
        t.FilteredMarkedBytes = Less(t.FilteredMarkedBytes, size);
        t.FilteredMarkedFiles = Less(t.FilteredMarkedFiles, 1);
    }
}

// Sets the entry's state for the present mode and keeps the totals in step. MarkedMode holds one
// bit per mode that tells whether the file is in the totals already, so repeats change nothing: a
// file of 100 bytes set to 1 twice adds 100 once, and set to 3 takes 100 away once. A folder gets
// the state but is not counted here.
void CheckStateBook::ApplyMarkingRule(tagNTDIR &record, quint8 state)
{
    const int mode = m_ctx.ListMode();
    quint8 *modeState = EntryLookup::ModeState(record, mode);
    if (!modeState)
        return;
    *modeState = state;
    if (!record.IsFile())
        return;
    const quint8 bit = EntryLookup::CountedBit(mode);
    // State 2 takes a file out of the totals in the filtered mode only; in the other modes a
    // counted file stays counted until its state is 3.
    const bool unmark = mode == ListModes::Filtered ? state != 1 : state == 3;
    if (state == 1 && !(record.MarkedMode & bit)) {
        AddToTotals(mode, record.Size);
        record.MarkedMode |= bit;
    } else if (unmark && (record.MarkedMode & bit)) {
        RemoveFromTotals(mode, record.Size);
        record.MarkedMode &= quint8(~bit);
    }
}

// Looks the entry up under the parent it has in the present mode. If no holder is found there,
// nothing changes.
void CheckStateBook::SetEntryCheckState(qint64 key, quint8 state)
{
    const int mode = m_ctx.ListMode();
    TREEITEM *holder = m_ctx.Entries.FindChild(m_ctx.Entries.GetParentId(key, mode), key, mode == ListModes::FileList,
                                               mode == ListModes::Filtered);
    if (holder)
        ApplyMarkingRule(*holder->Record, state);
}

// A key can be filed under several parents, so each is tried until a lookup with the mask gives a
// holder. The result is the holder's own parent for the mode: its TypeId in the file list, its
// ParentId otherwise. It is -1 when nothing matches or the mode is outside 1 to 3.
qint64 CheckStateBook::GetParentOfKind(qint64 key, quint8 kindMask) const
{
    const int mode = m_ctx.ListMode();
    if (mode < 1 || mode > 3)
        return -1;
    const bool byListId = mode == ListModes::FileList;
    const QList<qint64> parents = m_ctx.Store.ParentHash.values(key);
    for (qint64 parent : parents) {
        TREEITEM *holder = m_ctx.Entries.FindChild(parent, key, byListId, false, kindMask);
        if (holder)
            return byListId ? holder->Record->TypeId : holder->Record->ParentId;
    }
    return -1;
}

// Both lookups carry the file flag, so that a folder with the same key is not taken for the file.
// A key without a file parent is ignored.
void CheckStateBook::SetFileCheckState(qint64 key, quint8 state)
{
    const int mode = m_ctx.ListMode();
    const qint64 parent = GetParentOfKind(key, FileFlag);
    if (parent == -1)
        return;
    TREEITEM *holder = m_ctx.Entries.FindChild(parent, key, mode == ListModes::FileList,
                                               mode == ListModes::Filtered, FileFlag);
    if (holder)
        ApplyMarkingRule(*holder->Record, state);
}

// ------------------------------------------------------------- left items --

qint64 CheckStateBook::GetRootParentMarker() const
{
    QTreeWidget *tree = m_ctx.Pane.LeftTree;
    if (!tree || tree->topLevelItemCount() == 0)
        return 0;
    // The first top-level item shows how this tree marks its root: a ParentId of -1 gives -1, any
    // other value gives 0. Callers recognise the root by comparing an item's ParentId with this.
    return Column(tree->topLevelItem(0), LeftColumn::ParentId) == -1 ? -1 : 0;
}

// Carries the box of a left item into the model. For an ordinary item its own entry is set first,
// then what lies below it, then its ancestors. The root stands for the whole model and goes
// through SetAllCheckStates.
void CheckStateBook::ApplyLeftItemCheck(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (Column(item, LeftColumn::ParentId) != GetRootParentMarker()) {
        const quint8 state = CheckCodes::EntryStateFromQt(item->checkState(LeftColumn::Label));
        SetEntryCheckState(Column(item, LeftColumn::Id), state);
        // A partly checked folder does not say which of its entries are checked, so they are left
        // alone and only the ancestors follow.
        if (state != 2)
            ApplyCheckToSubtree(item, state);
        UpdateParentCheckState(item);
    } else {
        // A partly checked root changes no entry.
        if (item->checkState(LeftColumn::Label) == Qt::Checked)
            SetAllCheckStates(1);
        if (item->checkState(LeftColumn::Label) == Qt::Unchecked)
            SetAllCheckStates(3);
    }
    RecordLeftCheckCodes();
}

// Walks the model, not the tree, breadth first from the item's id, so entries without a left item
// are reached too. Each child goes through ApplyMarkingRule, which moves the totals file by file.
// The item's own state is left to the caller.
void CheckStateBook::ApplyCheckToSubtree(QTreeWidgetItem *item, quint8 state)
{
    if (!item)
        return;
    const int mode = m_ctx.ListMode();
    const auto &children = m_ctx.Store.ChildrenHash;
    const Qt::CheckState box = state == 1 ? Qt::Checked : Qt::Unchecked;
    QQueue<qint64> keys;
    QSet<qint64> seen;
    keys.enqueue(Column(item, LeftColumn::Id));
    seen.insert(keys.head());
    while (!keys.isEmpty()) {
        const qint64 key = keys.dequeue();
        // The loop relies on entries of one key lying next to each other in the hash: the first
        // other key ends the run.
        for (auto it = children.constFind(key); it != children.cend() && it.key() == key; ++it) {
            TREEITEM *holder = it.value();
            if (!holder || !holder->Record)
                continue;
            tagNTDIR &child = *holder->Record;
            // A folder outside the filter is not queued either, so nothing is reached through it.
            if (mode == ListModes::Filtered && !child.InFilter)
                continue;
            if (child.Flags & FolderFlag) {
                const qint64 childKey = EntryLookup::ModeKey(child, mode);
                if (QTreeWidgetItem *left = m_ctx.LeftIndex.Find(childKey))
                    left->setCheckState(LeftColumn::Label, box);
                // A folder met twice (a cycle in damaged directories) is walked once.
                if (!seen.contains(childKey)) {
                    seen.insert(childKey);
                    keys.enqueue(childKey);
                }
            }
            ApplyMarkingRule(child, state);
        }
    }
}

// Looks for a file directly under the key that disagrees with the branch: for a checked branch one
// whose state is not 1, for an unchecked branch one whose state is 1 or 2. Files with states 1, 1
// and 3 give true for both.
bool CheckStateBook::HasFileInState(qint64 parentKey, bool checkedBranch) const
{
    const int mode = m_ctx.ListMode();
    const auto &children = m_ctx.Store.ChildrenHash;
    for (auto it = children.constFind(parentKey); it != children.cend() && it.key() == parentKey; ++it) {
        TREEITEM *holder = it.value();
        if (!holder || !holder->Record)
            continue;
        tagNTDIR &r = *holder->Record;
        // The same hash serves the different list modes, so a file found under this key counts
        // only if the key is its parent in the present mode.
        if (!(r.Flags & FileFlag) || EntryLookup::ModeParentKey(r, mode) != parentKey)
            continue;
        if (mode == ListModes::Filtered && !r.InFilter)
            continue;
        const quint8 *state = EntryLookup::ModeState(r, mode);
        if (!state)
            continue;
        // A state never set counts as unchecked.
        if (checkedBranch ? *state != 1 : (*state == 1 || *state == 2))
            return true;
    }
    return false;
}

// Sets the box, its code text and the entry's state together; nothing below or above the item is
// touched.
void CheckStateBook::MakePartlyChecked(QTreeWidgetItem *item)
{
    item->setCheckState(LeftColumn::Label, Qt::PartiallyChecked);
    item->setText(LeftColumn::CheckCode, QStringLiteral("2"));
    SetEntryCheckState(Column(item, LeftColumn::Id), 2);
}

// Climbs to the root one level at a time and judges each parent from its children. If a child box
// or a direct file disagrees with the item, the parent becomes partly checked; otherwise it takes
// the item's state. A partly checked item counts as a checked branch and so disagrees with itself,
// which makes every ancestor up to the root partly checked as well.
void CheckStateBook::UpdateParentCheckState(QTreeWidgetItem *item)
{
    const qint64 marker = GetRootParentMarker();
    while (item && item->parent() && Column(item, LeftColumn::ParentId) != marker) {
        QTreeWidgetItem *parent = item->parent();
        const qint64 key = Column(item, LeftColumn::ParentId);
        const bool checkedBranch = item->checkState(LeftColumn::Label) != Qt::Unchecked;
        bool partly = false;
        for (int i = 0; i < parent->childCount() && !partly; ++i) {
            const Qt::CheckState s = parent->child(i)->checkState(LeftColumn::Label);
            partly = checkedBranch ? s != Qt::Checked : s != Qt::Unchecked;
        }
        // The boxes cover only the child items of the tree. Files directly in the parent are
        // looked for in the model, and only when all the boxes agree.
        if (!partly)
            partly = HasFileInState(key, checkedBranch);
        if (partly) {
            MakePartlyChecked(parent);
        } else {
            parent->setCheckState(LeftColumn::Label, checkedBranch ? Qt::Checked : Qt::Unchecked);
            SetEntryCheckState(Column(parent, LeftColumn::Id), checkedBranch ? 1 : 3);
        }
        item = parent;
    }
}

// Gives one state to the whole model. The totals are not moved file by file: they are zeroed and,
// for state 1, replaced by the counts of the scan or of the filter. In the filtered mode, entries
// outside the filter keep their state and their counted bit.
void CheckStateBook::SetAllCheckStates(quint8 state)
{
    const ScanCounters &found = m_ctx.Counters;
    if (QTreeWidget *tree = m_ctx.Pane.LeftTree) {
        const Qt::CheckState box = state == 1 ? Qt::Checked : Qt::Unchecked;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            (*it)->setCheckState(LeftColumn::Label, box);
    }
    const int mode = m_ctx.ListMode();
    MarkedTotals &t = m_ctx.Totals;
    switch (mode) {
    case ListModes::FolderTree:
        t.NormalMarkedBytes = 0;
        t.NormalMarkedFiles = 0;
        t.MarkedFolders = 0;
        break;
    case ListModes::FileList:
        t.FileListMarkedBytes = 0;
        t.FileListMarkedFiles = 0;
        t.FileListMarkedFolders = 0;
        break;
    case ListModes::Filtered:
        t.FilteredMarkedBytes = 0;
        t.FilteredMarkedFiles = 0;
        t.MarkedFolders = 0;
        break;
    default:
        return;
    }
    const quint8 bit = EntryLookup::CountedBit(mode);
    for (TREEITEM *holder : std::as_const(m_ctx.Store.ChildrenHash)) {
        if (!holder || !holder->Record)
            continue;
        tagNTDIR &r = *holder->Record;
        if (mode == ListModes::Filtered && !r.InFilter)
            continue;
        // The counted bit has to agree with the totals set in bulk below. A file of 100 bytes
        // unchecked later is taken out of them only because its bit was set here.
        r.MarkedMode = state == 1 ? quint8(r.MarkedMode | bit) : quint8(r.MarkedMode & ~bit);
        *EntryLookup::ModeState(r, mode) = state;
    }
    if (state != 1)
        return;
    if (mode == ListModes::FolderTree) {
        t.NormalMarkedBytes = found.FoundBytes;
        t.NormalMarkedFiles = found.FoundFileCount;
        t.MarkedFolders = found.FoundFolderCount;
    } else if (mode == ListModes::FileList) {
        t.FileListMarkedBytes = found.FoundBytes;
        t.FileListMarkedFiles = found.FoundFileCount;
        t.FileListMarkedFolders = found.FoundFolderCount;
    } else {
        t.FilteredMarkedBytes = t.FilteredBytes;
        t.FilteredMarkedFiles = t.FilteredFiles;
        t.MarkedFolders = found.FoundFolderCount;
    }
}

// Counts the left items that are checked or partly checked, so a folder with a single marked file
// counts too. When there are none, the marked bytes and files of the mode are cleared as well. The
// folder tree and the filtered mode share MarkedFolders.
void CheckStateBook::RecountMarkedFolders()
{
    const int mode = m_ctx.ListMode();
    quint32 count = 0;
    if (QTreeWidget *tree = m_ctx.Pane.LeftTree) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->checkState(LeftColumn::Label) != Qt::Unchecked)
                ++count;
    }
    MarkedTotals &t = m_ctx.Totals;
    if (mode == ListModes::FileList) {
        t.FileListMarkedFolders = count;
        if (count == 0) {
            t.FileListMarkedBytes = 0;
            t.FileListMarkedFiles = 0;
        }
    } else if (mode == ListModes::FolderTree || mode == ListModes::Filtered) {
        t.MarkedFolders = count;
        if (count == 0 && mode == ListModes::FolderTree) {
            t.NormalMarkedBytes = 0;
            t.NormalMarkedFiles = 0;
        } else if (count == 0) {
            t.FilteredMarkedBytes = 0;
            t.FilteredMarkedFiles = 0;
        }
    }
}

// ApplyCheckToSubtree and SetAllCheckStates set only the boxes, so the code column is brought up
// to them here: 1 checked, 2 partly, 0 unchecked.
void CheckStateBook::RecordLeftCheckCodes()
{
    QTreeWidget *tree = m_ctx.Pane.LeftTree;
    if (!tree)
        return;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString code = CheckCodes::CodeText((*it)->checkState(LeftColumn::Label));
        if ((*it)->text(LeftColumn::CheckCode) != code)
            (*it)->setText(LeftColumn::CheckCode, code);
    }
}

void CheckStateBook::RefreshAfterCheckChange()
{
    // While a worker is busy, the buttons and the recorded codes stay as they are.
    if (m_ctx.Busy.WorkerBusy)
        return;
    ResultsViewContext::Enable(m_ctx.Pane.RecoverButton, true);
    ResultsViewContext::Enable(m_ctx.Pane.RecoverToolButton, true);
    ResultsViewContext::Show(m_ctx.Pane.RecoverButton, true);
    RecordLeftCheckCodes();
}

// ------------------------------------------------------ right-pane clicks --

void CheckStateBook::CheckedRightTreeWidgetItem(QTreeWidgetItem *row, int column)
{
    // Without a row the totals and the status are still refreshed.
    if (row) {
        const qint64 previous = Column(row, DetailsColumn::CheckCode);
        const Qt::CheckState box = row->checkState(DetailsColumn::Name);
        // The code column holds the state handled last, so a box that agrees with it is no change.
        // Checked over code 0 is a change, and so is unchecked over code 2; a partly checked box
        // never is.
        const bool changed = (box == Qt::Checked && previous != 1) || (box == Qt::Unchecked && previous != 0);
        if (changed) {
            ResultsViewContext::Enable(m_ctx.Pane.RecoverButton, true);
            ResultsViewContext::Enable(m_ctx.Pane.RecoverToolButton, true);
        }
        if (changed && column == DetailsColumn::Name) {
            const QString kind = row->text(DetailsColumn::Kind);
            const bool file = IsFileKind(kind);
            if (file) {
                SetFileCheckState(Column(row, DetailsColumn::Id), box == Qt::Checked ? 1 : 3);
                // With the new code recorded, another call for the same box finds no change.
                row->setText(DetailsColumn::CheckCode, box == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"));
            }
            if (IsFolderKind(kind)) {
                // A folder row acts through its left item, which takes the change down to its
                // content and up to its ancestors. If it has no left item, nothing is recorded.
                if (QTreeWidgetItem *left = m_ctx.LeftIndex.Find(Column(row, DetailsColumn::Id))) {
                    row->setText(DetailsColumn::CheckCode, CheckCodes::CodeText(box));
                    left->setCheckState(LeftColumn::Label, box);
                    ApplyLeftItemCheck(left);
                }
            } else if (file && box != Qt::PartiallyChecked) {
                if (QTreeWidgetItem *left = m_ctx.LeftIndex.Find(Column(row, DetailsColumn::ParentId))) {
                    // The shown folder follows all of its rows.
                    const bool anyOther = [&] {
                        // Rows of subfolders are asked as well as files. With two rows checked and
                        // a third just unchecked, the first row already disagrees and the folder
                        // becomes partly checked.
                        for (QTreeWidgetItemIterator it(m_ctx.Pane.DetailsTree); *it; ++it) {
                            const Qt::CheckState s = (*it)->checkState(DetailsColumn::Name);
                            if (box == Qt::Checked ? s != Qt::Checked : s != Qt::Unchecked)
                                return true;
                        }
                        return false;
                    }();
                    if (anyOther) {
                        MakePartlyChecked(left);
                    } else {
                        left->setCheckState(LeftColumn::Label, box);
                        left->setText(LeftColumn::CheckCode, CheckCodes::CodeText(box));
                        SetEntryCheckState(Column(left, LeftColumn::Id), box == Qt::Checked ? 1 : 3);
                    }
                    UpdateParentCheckState(left);
                }
            }
            // This counts the left boxes, so it comes after they have been changed and before
            // PublishTotals copies the count.
            RecountMarkedFolders();
        }
    }
    PublishTotals();
    RefreshAfterCheckChange();
    ShowMarkedStatus();
}

// The item's CheckCode plays the part that the code column has for a details row: it holds the
// state handled last, and only a box that differs from it is acted on.
void CheckStateBook::ListItemSelectionChanged(QListWidgetItem *listItem)
{
    ImageItem *item = ImageItem::From(listItem);
    if (!item)
        return;
    const quint32 code = item->CheckCode;
    // During filling or a preview a change is not accepted: the box goes back to its recorded
    // code, so an item with code 1 gets its tick again. A code other than 0, 1 or 2 leaves the box
    // alone.
    if (m_ctx.Busy.FillingOrPreview()) {
        Qt::CheckState recorded;
        if (CheckCodes::QtFromCode(code, &recorded))
            item->setCheckState(recorded);
        return;
    }
    const Qt::CheckState box = item->checkState();
    const bool changed = (box == Qt::Checked && code != 1) || (box == Qt::Unchecked && code != 0);
    if (changed) {
        const quint8 state = box == Qt::Checked ? 1 : 3;
        item->CheckCode = box == Qt::Checked ? 1 : 0;
        TREEITEM *holder = m_ctx.Store.ItemHash.value(item->GetId(), nullptr);
        const int mode = m_ctx.ListMode();
        // Only the state is written here. The totals follow in SyncListItemCheck: ApplyMarkingRule
        // goes by the counted bit and not by the old state, so setting the state early does not
        // keep the file from being counted.
        if (holder && holder->Record->IsFile() && (mode != ListModes::Filtered || holder->Record->InFilter)) {
            if (quint8 *modeState = EntryLookup::ModeState(*holder->Record, mode))
                *modeState = state;
        }
        SyncListItemCheck(item);
    }
    PublishTotals();
    RefreshAfterCheckChange();
    ShowMarkedStatus();
}

// Passes the box on to the left item with the same id, to the entry if the item is a file, and
// last to the shown folder and its ancestors. Does nothing while a worker is busy.
void CheckStateBook::SyncListItemCheck(ImageItem *item)
{
    if (!item || m_ctx.Busy.WorkerBusy)
        return;
    const Qt::CheckState box = item->checkState();
    if (QTreeWidgetItem *left = m_ctx.LeftIndex.Find(item->GetId())) {
        item->CheckCode = quint32(CheckCodes::CodeFromQt(box));
        left->setCheckState(LeftColumn::Label, box);
        ApplyLeftItemCheck(left);
    }
    if (item->GetFlags() & FileFlag) {
        item->CheckCode = box == Qt::Checked ? 1 : 0;
        SetFileCheckState(item->GetId(), box == Qt::Checked ? 1 : 3);
    }
    // The shown folder follows all items of the list.
    QListWidget *list = m_ctx.Pane.ListView;
    if (!list || list->count() == 0)
        return;
    // One item that disagrees with the box is enough to make the folder partly checked, so the
    // search stops there. If there is none, the first item of the list serves only to name the
    // folder.
    ImageItem *decider = nullptr;
    for (int row = 0; row < list->count() && !decider; ++row) {
        ImageItem *candidate = ImageItem::From(list->item(row));
        if (!candidate)
            continue;
        const Qt::CheckState s = candidate->checkState();
        if (box == Qt::Checked ? s != Qt::Checked : s != Qt::Unchecked)
            decider = candidate;
    }
    ImageItem *first = decider ? decider : ImageItem::From(list->item(0));
    if (!first)
        return;
    QTreeWidgetItem *folder = m_ctx.LeftIndex.Find(first->GetParentId());
    if (!folder)
        return;
    // The folder's code text is not written in either branch; ListItemSelectionChanged has that
    // done afterwards through RefreshAfterCheckChange.
    if (decider) {
        folder->setCheckState(LeftColumn::Label, Qt::PartiallyChecked);
        SetEntryCheckState(first->GetParentId(), 2);
    } else {
        folder->setCheckState(LeftColumn::Label, box == Qt::Checked ? Qt::Checked : Qt::Unchecked);
        SetEntryCheckState(first->GetParentId(), box == Qt::Checked ? 1 : 3);
    }
    UpdateParentCheckState(folder);
}

// ------------------------------------------------------- totals and texts --

void CheckStateBook::PublishTotals()
{
    // Each mode keeps its own byte and file totals, and only those of the present mode are copied.
    // In any other mode the window state keeps its former figures.
    const MarkedTotals &t = m_ctx.Totals;
    switch (m_ctx.ListMode()) {
    case ListModes::FolderTree:
        m_ctx.State.MarkedBytes = t.NormalMarkedBytes;
        m_ctx.State.MarkedFileCount = t.NormalMarkedFiles;
        m_ctx.State.MarkedFolderCount = t.MarkedFolders;
        break;
    case ListModes::FileList:
        m_ctx.State.MarkedBytes = t.FileListMarkedBytes;
        m_ctx.State.MarkedFileCount = t.FileListMarkedFiles;
        m_ctx.State.MarkedFolderCount = t.FileListMarkedFolders;
        break;
    case ListModes::Filtered:
        m_ctx.State.MarkedBytes = t.FilteredMarkedBytes;
        m_ctx.State.MarkedFileCount = quint32(t.FilteredMarkedFiles);
        m_ctx.State.MarkedFolderCount = t.MarkedFolders;
        break;
    default:
        break;
    }
}

// With 3 files and 2 folders the untranslated text is "Marked ", the size, then " in 3 file(s) in
// 2 folder(s)".
QString CheckStateBook::MarkedStatusText(quint64 bytes, quint32 files, quint32 folders)
{
    return Tr("Marked ") + SizeText(bytes, 4) + Tr(" in") + QStringLiteral(" %1 ").arg(files)
           + Tr("file(s)") + Tr(" in") + QStringLiteral(" %1 ").arg(folders) + Tr("folder(s)");
}

void CheckStateBook::ShowMarkedStatus()
{
    QLabel *label = m_ctx.Pane.MarkedStatusLabel;
    if (!label)
        return;
    // Reads the window state and not the totals, so PublishTotals has to run first. Both figures
    // must be above zero: marked files that are all empty leave the label blank.
    if (m_ctx.State.MarkedBytes == 0 || m_ctx.State.MarkedFileCount == 0)
        label->clear();
    else
        label->setText(MarkedStatusText(m_ctx.State.MarkedBytes, m_ctx.State.MarkedFileCount,
                                        m_ctx.State.MarkedFolderCount));
}

void CheckStateBook::SetListItemsCheckCode(int code)
{
    QListWidget *list = m_ctx.Pane.ListView;
    if (!list)
        return;
    // Any code but 1 and 2 unchecks. Only the boxes change here, not the items' CheckCode.
    const Qt::CheckState box = code == 1 ? Qt::Checked : code == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(box);
}

void CheckStateBook::ClearAllCheckMarks()
{
    if (QTreeWidget *tree = m_ctx.Pane.LeftTree)
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            (*it)->setCheckState(LeftColumn::Label, Qt::Unchecked);
    // Only the pane in use is gone through: the list in the thumbnail view, the details tree
    // otherwise.
    if (m_ctx.State.ThumbViewActive) {
        SetListItemsCheckCode(0);
    } else if (QTreeWidget *details = m_ctx.Pane.DetailsTree) {
        for (QTreeWidgetItemIterator it(details); *it; ++it)
            (*it)->setCheckState(DetailsColumn::Name, Qt::Unchecked);
    }
    for (TREEITEM *holder : std::as_const(m_ctx.Store.ItemHash))
        if (holder && holder->Record)
            holder->Record->CheckState1 = 3;
    ResultsViewContext::Enable(m_ctx.Pane.RecoverButton, true);
    ResultsViewContext::Enable(m_ctx.Pane.RecoverToolButton, true);
}

// Checks the given files and works out the boxes of folders and rows from them. A key with no file
// in the present mode is skipped. A repeated key is harmless: the counted bit and the sets take it
// once.
void CheckStateBook::RecheckFiles(const QList<qint64> &keys)
{
    QSet<qint64> files;
    // Each folder once, in the order of its first file.
    QList<qint64> folders;
    QSet<qint64> seenFolders;
    for (qint64 key : keys) {
        const qint64 parent = GetParentOfKind(key, FileFlag);
        if (parent == -1)
            continue;
        SetFileCheckState(key, 1);
        files.insert(key);
        if (!seenFolders.contains(parent)) {
            seenFolders.insert(parent);
            folders.append(parent);
        }
    }
    // All files have their states before any folder is judged, because HasFileInState reads them.
    // The order of the folders does not matter: if a parent is judged before its subfolder, it is
    // judged again when UpdateParentCheckState climbs from there.
    for (qint64 folder : std::as_const(folders)) {
        QTreeWidgetItem *left = m_ctx.LeftIndex.Find(folder);
        if (!left)
            continue;
        // A folder is whole when no file directly in it is short of state 1 and the box of each
        // child folder is fully checked.
        bool whole = !HasFileInState(folder, true);
        for (int i = 0; i < left->childCount() && whole; ++i)
            whole = left->child(i)->checkState(LeftColumn::Label) == Qt::Checked;
        if (whole) {
            left->setCheckState(LeftColumn::Label, Qt::Checked);
            SetEntryCheckState(folder, 1);
        } else {
            MakePartlyChecked(left);
        }
        UpdateParentCheckState(left);
    }
    if (QTreeWidget *details = m_ctx.Pane.DetailsTree) {
        for (QTreeWidgetItemIterator it(details); *it; ++it) {
            const qint64 id = Column(*it, DetailsColumn::Id);
            // A row that is neither a given file nor a folder with a left item ends up unchecked.
            // The kind is tested so that a file row whose id matches a left item does not take
            // over its box.
            Qt::CheckState box = Qt::Unchecked;
            if (files.contains(id))
                box = Qt::Checked;
            else if (const QTreeWidgetItem *left = m_ctx.LeftIndex.Find(id);
                     left && IsFolderKind((*it)->text(DetailsColumn::Kind)))
                box = left->checkState(LeftColumn::Label);
            if ((*it)->checkState(DetailsColumn::Name) != box) {
                (*it)->setCheckState(DetailsColumn::Name, box);
                (*it)->setText(DetailsColumn::CheckCode, CheckCodes::CodeText(box));
            }
        }
    }
    if (QListWidget *list = m_ctx.Pane.ListView) {
        for (int row = 0; row < list->count(); ++row) {
            ImageItem *item = ImageItem::From(list->item(row));
            // Unlike the details rows, list items that are not among the given files keep their
            // box and code.
            if (!item || !files.contains(item->GetId()))
                continue;
            item->setCheckState(Qt::Checked);
            item->CheckCode = 1;
        }
    }
    // The order matters: the recount reads the left boxes, PublishTotals copies its result, and
    // the status text is made from that copy.
    RecountMarkedFolders();
    RecordLeftCheckCodes();
    PublishTotals();
    ShowMarkedStatus();
}
