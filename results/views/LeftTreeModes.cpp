/*
 * Swaps the contents of the one visible left tree by deep copies to and from three hidden trees. A
 * switch first checks that nothing is busy and locks some buttons, then saves the shown tree with
 * its marked text, brings in the target tree, shows its first item on the right and unlocks the
 * buttons. The save has to come before the restore or build, since both empty the visible tree.
 * The file list is built from the store when no hidden copy exists, and the filtered list is
 * handed to a filter run in that case.
 */
#include "results/views/LeftTreeModes.h"

#include "results/model/EntryIds.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/views/LeftColumn.h"
#include "results/views/CoverFlowSlides.h"
#include "results/views/DetailsViewBuilder.h"
#include "results/views/FilterPipeline.h"
#include "results/views/KindIcons.h"
#include "results/views/ListViewBuilder.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/ResultsViewContext.h"
#include "device/FormatSizeText.h"
#include "results/views/ViewSwitcher.h"
#include "scan/ScanCounters.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMutexLocker>
#include <QSlider>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("ScanResults", text);
}

// The file list's root: an image by its file name, anything else by its
// display name; "Root" without a volume.
QString FileListRootName(const VOLUMEINFO *volume)
{
    // For an image at /a/b/disk.dmg the last section is disk.dmg.
    if (!volume)
        return Tr("Root");
    return IsImageKind(volume->MediaKind) ? volume->DevicePath.section(QLatin1Char('/'), -1)
                                          : volume->DisplayName;
}

// The id of the scan's root entry and of its parent, by file system.
void RootIdsOf(FsClassCode fs, qint64 *id, qint64 *parent)
{
    // Both out pointers are written in every branch, so they must not be null. Any class other
    // than the three named ones takes the signature root.
    switch (fs) {
    case FsClassCode::Fat:
        *id = EntryIds::FatRoot;
        *parent = EntryIds::FatRootParent;
        break;
    case FsClassCode::ExFat:
        *id = EntryIds::ExFatRoot;
        *parent = EntryIds::ExFatRootParent;
        break;
    case FsClassCode::Ntfs:
        *id = EntryIds::NtfsRoot;
        *parent = EntryIds::NtfsRootParent;
        break;
    default:
        *id = EntryIds::SignatureRoot;
        *parent = EntryIds::SignatureRootParent;
        break;
    }
}

// A group or type folder of the file list by type, as an entry of the model.
struct FileListEntry
{
    QString Name;
    quint8 ListKind;
    qint64 ListId;
    qint64 TypeId;
};

// Files each entry under three keys: the holder below its parent in ChildrenHash, the same holder
// by its own id in ItemHash, and the parent's id in ParentHash. Takes ModelMutex itself, so it is
// called after the block in BuildFileListTree that holds the lock has ended.
void AddFileListEntries(ResultStore &store, const QList<FileListEntry> &entries)
{
    QMutexLocker lock(&store.ModelMutex);
    for (const FileListEntry &e : entries) {
        tagNTDIR record;
        // This is the bit ListViewBuilder tests as FolderFlag, so groups and types get the folder
        // picture on the right.
        record.Flags = 0x10;
        // Only the list fields are filled here; Id and ParentId keep the record's defaults.
        // ListKind is 1 for a group and 2 for a type, one more than the level of the item it is
        // listed under.
        record.ListKind = e.ListKind;
        record.ListId = e.ListId;
        record.TypeId = e.TypeId;
        record.CheckState2 = 3;
        QString holderName = e.Name;
        auto *holder = new TREEITEM(&record, holderName);
        store.ChildrenHash.insert(e.TypeId, holder);
        store.ItemHash.insert(e.ListId, holder);
        store.ParentHash.insert(e.ListId, e.TypeId);
    }
}

// Writes only texts that differ, so a pass over a tree that already carries the mark changes no
// item.
void SetColumnForAll(QTreeWidget *tree, int column, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(column) != text)
            (*it)->setText(column, text);
}

} // namespace

LeftTreeModes::LeftTreeModes(ResultsViewContext &context, DetailsViewBuilder &details, ListViewBuilder &list,
                             ViewSwitcher &switcher)
    : m_ctx(context)
    , m_details(details)
    , m_list(list)
    , m_switcher(switcher)
{
}

// ----------------------------------------------------------- tree moves --

void LeftTreeModes::CopyTree(const QTreeWidget *from, QTreeWidget *to)
{
    // The target is emptied before the source is looked at, so a null source leaves an empty
    // target, and both must be different trees. clone() takes the children, texts and check states
    // along, but expansion and selection belong to the view and are lost.
    if (!to)
        return;
    to->clear();
    if (!from)
        return;
    // The clones belong to nobody until addTopLevelItems hands them to the target, which then owns
    // them.
    QList<QTreeWidgetItem *> copies;
    copies.reserve(from->topLevelItemCount());
    for (int i = 0; i < from->topLevelItemCount(); ++i)
        copies.append(from->topLevelItem(i)->clone());
    to->addTopLevelItems(copies);
}

// Must run before the left tree is emptied: clearing deletes its items, and the switcher's pointer
// would be left pointing at a deleted one.
void LeftTreeModes::ForgetLeftItems()
{
    m_switcher.CurrentLeftItem = nullptr;
}

void LeftTreeModes::ClearLeftTree()
{
    ForgetLeftItems();
    if (m_ctx.Pane.LeftTree)
        m_ctx.Pane.LeftTree->clear();
}

// The copy is taken before the mark is written, so the hidden items keep their old column 6;
// RestoreNormalTree marks them when they come back.
void LeftTreeModes::SaveNormalTree()
{
    CopyTree(m_ctx.Pane.LeftTree, m_ctx.Pane.HiddenNormalTree);
    SetColumnForAll(m_ctx.Pane.LeftTree, 6, QStringLiteral("1"));
}

void LeftTreeModes::SaveFileListTree()
{
    CopyTree(m_ctx.Pane.LeftTree, m_ctx.Pane.HiddenFileListTree);
}

void LeftTreeModes::SaveFilteredTree()
{
    CopyTree(m_ctx.Pane.LeftTree, m_ctx.Pane.HiddenFilteredTree);
}

void LeftTreeModes::RestoreNormalTree()
{
    ForgetLeftItems();
    CopyTree(m_ctx.Pane.HiddenNormalTree, m_ctx.Pane.LeftTree);
    SetColumnForAll(m_ctx.Pane.LeftTree, 6, QStringLiteral("1"));
}

// The copies arrive collapsed, so the root is opened again here. No kind is written, because
// BuildFileListTree has already put 2 on each item and the clones keep it.
void LeftTreeModes::RestoreFileListTree()
{
    ForgetLeftItems();
    CopyTree(m_ctx.Pane.HiddenFileListTree, m_ctx.Pane.LeftTree);
    if (m_ctx.Pane.LeftTree && m_ctx.Pane.LeftTree->topLevelItemCount() > 0)
        m_ctx.Pane.LeftTree->topLevelItem(0)->setExpanded(true);
}

// The mark 3 lets ShownTreeKind recognise this tree at the next switch, whatever the hidden copy
// carried.
void LeftTreeModes::RestoreFilteredTree()
{
    ForgetLeftItems();
    CopyTree(m_ctx.Pane.HiddenFilteredTree, m_ctx.Pane.LeftTree);
    SetColumnForAll(m_ctx.Pane.LeftTree, 6, QStringLiteral("3"));
}

// Restoring copies the hidden tree without emptying it, so the answer stays true while the file
// list is shown. OnFileList builds the list only when this is false.
bool LeftTreeModes::HasFileListItems() const
{
    return m_ctx.Pane.HiddenFileListTree && m_ctx.Pane.HiddenFileListTree->topLevelItemCount() > 0;
}

bool LeftTreeModes::HasFilteredItems() const
{
    return m_ctx.Pane.HiddenFilteredTree && m_ctx.Pane.HiddenFilteredTree->topLevelItemCount() > 0;
}

int LeftTreeModes::LeftItemCount() const
{
    int count = 0;
    if (m_ctx.Pane.LeftTree)
        for (QTreeWidgetItemIterator it(m_ctx.Pane.LeftTree); *it; ++it)
            ++count;
    return count;
}

// Column text that is no number reads as 0, so 0 cannot be searched for usefully. With lookFor {2,
// 3} and fallback 1, a tree without any 2 or 3 counts as the folder tree, whether or not it was
// ever marked.
int LeftTreeModes::ShownTreeKind(std::initializer_list<int> lookFor, int fallback) const
{
    if (!m_ctx.Pane.LeftTree)
        return fallback;
    for (QTreeWidgetItemIterator it(m_ctx.Pane.LeftTree); *it; ++it) {
        const int kind = (*it)->text(LeftColumn::TreeKind).toInt();
        if (std::find(lookFor.begin(), lookFor.end(), kind) != lookFor.end())
            return kind;
    }
    return fallback;
}

QString LeftTreeModes::MarkedText() const
{
    return m_ctx.Pane.MarkedStatusLabel ? m_ctx.Pane.MarkedStatusLabel->text() : QString();
}

void LeftTreeModes::SetMarkedText(const QString &text)
{
    if (m_ctx.Pane.MarkedStatusLabel)
        m_ctx.Pane.MarkedStatusLabel->setText(text);
}

// The label text is stored with the tree it describes, so this has to run before SetMarkedText
// puts in the text of the next mode.
void LeftTreeModes::SaveShownTree(int kind, int target)
{
    // An empty tree is not saved, which keeps it from overwriting a good hidden copy. A kind equal
    // to target is skipped as well: that hidden copy is about to be restored or made anew.
    if (kind == 0 || kind == target || !m_ctx.Pane.LeftTree || m_ctx.Pane.LeftTree->topLevelItemCount() == 0)
        return;
    if (kind == 1) {
        SaveNormalTree();
        m_ctx.State.MarkedTextFolderTree = MarkedText();
    } else if (kind == 2) {
        SaveFileListTree();
        m_ctx.State.MarkedTextFileList = MarkedText();
    } else if (kind == 3) {
        SaveFilteredTree();
        m_ctx.State.MarkedTextFiltered = MarkedText();
    }
}

// ------------------------------------------------------------- switches --

QString LeftTreeModes::TotalsRichText(const QString &text)
{
    // The text is escaped, so a character such as & or < shows as itself and cannot break the
    // markup around it.
    return QStringLiteral("<html><head><meta name=\"qrichtext\" content=\"1\" /></head>"
                          "<body style=\" font-family:'Lucida Grande'; font-size:13pt;\">"
                          "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;"
                          " -qt-block-indent:0; text-indent:0px;\">"
                          "<span style=\" font-size:13pt; font-weight:600; color:#333333;\">")
           + text.toHtmlEscaped() + QStringLiteral("</span></p></body></html>");
}

void LeftTreeModes::SetFoundTotals(const QString &text)
{
    if (m_ctx.Pane.FoundTotalsLabel)
        m_ctx.Pane.FoundTotalsLabel->setText(TotalsRichText(text));
}

// On refusal the mode buttons are set back to the mode still shown, so the caller can simply
// return. It must be asked before Prepare, whose disabled buttons would otherwise stay that way.
bool LeftTreeModes::Refused(int currentMode) const
{
    if (!m_ctx.Busy.FillingOrPreview())
        return false;
    m_ctx.SetListModeButtons(currentMode);
    return true;
}

// Each path that calls this has to end in Finish, directly or at the end of the filter run. Finish
// leaves the zoom controls hidden; ListViewBuilder shows them again when it fills the thumbnail
// view.
void LeftTreeModes::Prepare()
{
    const ResultsPane &p = m_ctx.Pane;
    ResultsViewContext::Enable(p.BackButton, false);
    ResultsViewContext::Enable(p.PreferencesButton, false);
    ResultsViewContext::Enable(p.RecoverToolButton, false);
    ResultsViewContext::Show(p.ZoomSlider, false);
    ResultsViewContext::Show(p.ZoomOutIcon, false);
    ResultsViewContext::Show(p.ZoomInIcon, false);
}

void LeftTreeModes::StartFilterRun()
{
    // A hook that is set replaces the queued call completely.
    if (m_ctx.Hooks.StartFilter) {
        m_ctx.Hooks.StartFilter();
        return;
    }
    // The tree is the context object: the call runs in its thread and is dropped if the tree is
    // destroyed first. The pipeline pointer is captured by value, so this object need not outlive
    // the queue, but the pipeline must.
    if (m_filter && m_ctx.Pane.LeftTree)
        QMetaObject::invokeMethod(m_ctx.Pane.LeftTree, [filter = m_filter] { filter->OnFilterStart(); },
                                  Qt::QueuedConnection);
}

void LeftTreeModes::Finish()
{
    const ResultsPane &p = m_ctx.Pane;
    for (QAbstractButton *b : {p.BackButton, p.PreferencesButton, p.RecoverToolButton, p.RecoverButton})
        ResultsViewContext::Enable(b, true);
}

void LeftTreeModes::ResetRightPane()
{
    QTreeWidget *left = m_ctx.Pane.LeftTree;
    // Without a selected left item the right pane stays as it is.
    if (!left || left->selectedItems().isEmpty())
        return;
    if (m_ctx.Pane.ListView)
        m_ctx.Pane.ListView->clear();
    if (m_ctx.Pane.CoverFlow)
        m_ctx.Pane.CoverFlow->clear();
    m_switcher.Activate(m_switcher.ActiveView());
}

// The view flags are tested in a fixed order, cover flow first, then details, then the two list
// views. With none of them set, only the expansion takes place.
void LeftTreeModes::ShowFirstItem(int mode, bool expand)
{
    QTreeWidget *left = m_ctx.Pane.LeftTree;
    if (!left || left->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *item = left->topLevelItem(0);
    const qint64 id = LeftItemIndex::ItemId(item);
    if (m_ctx.State.CoverFlowViewActive) {
        m_details.ShowFolderInCoverFlow(item);
    } else if (m_ctx.State.DetailsViewActive) {
        // Only the file list needs the level: the root shows its groups, a group its types and a
        // type its files. Any other level text shows nothing.
        const QString level = item->text(LeftColumn::Level);
        if (mode == 1)
            m_details.ShowRightTreeWidgetItem(item);
        else if (mode == 3)
            m_details.ShowFilteredFolderInDetails(id);
        else if (level == QLatin1String("0"))
            m_details.ShowChildFoldersInDetails(id);
        else if (level == QLatin1String("1"))
            m_details.ShowCategoryTypesInDetails(id);
        else if (level == QLatin1String("2"))
            m_details.ShowTypeFilesInDetails(id);
    } else if (m_ctx.State.ThumbViewActive || m_ctx.State.ColumnViewActive) {
        m_list.ShowRightThumbAndListWidgetItem(item);
    }
    if (expand)
        item->setExpanded(true);
}

void LeftTreeModes::OnNormalList()
{
    if (Refused(m_ctx.State.LeftTreeMode))
        return;
    // Choosing the current mode again leaves the tree and its check states untouched.
    if (m_ctx.State.LeftTreeMode == 1) {
        m_ctx.SetListModeButtons(1);
        return;
    }
    Prepare();
    m_ctx.SetListModeButtons(1);
    m_ctx.Hooks.CallPauseMovieView();
    m_ctx.Hooks.CallKillFileUtilProcesses();
    // Has to come while the old tree is still in place: it tests for a selected item, and freshly
    // restored copies are not selected.
    ResetRightPane();
    m_ctx.State.LeftTreeMode = 1;
    // Fallback 0 means there is nothing to save. Coming from the file list gives 2, and the tree
    // goes to its hidden copy before the restore empties it.
    SaveShownTree(ShownTreeKind({2, 3}, 0), 1);
    // The folder tree is not built here. It must have been saved when its mode was left, otherwise
    // the left tree ends up empty.
    RestoreNormalTree();
    ShowFirstItem(1, true);
    SetMarkedText(m_ctx.State.MarkedTextFolderTree);
    Finish();
    SetFoundTotals(m_ctx.State.TotalsTextFolderTree);
}

void LeftTreeModes::OnFileList()
{
    if (Refused(m_ctx.State.LeftTreeMode))
        return;
    if (m_ctx.State.LeftTreeMode == 2) {
        m_ctx.SetListModeButtons(2);
        return;
    }
    Prepare();
    m_ctx.SetListModeButtons(2);
    m_ctx.Hooks.CallPauseMovieView();
    m_ctx.Hooks.CallKillFileUtilProcesses();
    ResetRightPane();
    m_ctx.State.LeftTreeMode = 2;
    // Coming from the folder tree, no item holds 2 or 3, so the fallback 1 saves it as the folder
    // tree. Coming from the filtered list gives 3.
    SaveShownTree(ShownTreeKind({2, 3}, 1), 2);
    if (HasFileListItems()) {
        RestoreFileListTree();
    } else {
        BuildFileListTree();
        // Saved at once, so that the next switch to this mode finds items and does not file the
        // same entries in the store again.
        SaveFileListTree();
        // The text is made once, at the build, and reused on later switches. The last number
        // counts all items: a root, three groups and five types give 9.
        m_ctx.State.TotalsTextFileList = TotalFoundText(m_ctx.Counters.FoundBytes.load(), m_ctx.Counters.FoundFileCount.load(),
                                                quint64(LeftItemCount()));
    }
    SetMarkedText(m_ctx.State.MarkedTextFileList);
    // Not expanded here, because both the restore and the build have already opened the root.
    ShowFirstItem(2, false);
    Finish();
    SetFoundTotals(m_ctx.State.TotalsTextFileList);
}

void LeftTreeModes::OnFilteredList()
{
    if (Refused(m_ctx.State.LeftTreeMode))
        return;
    Prepare();
    m_ctx.Hooks.CallPauseMovieView();
    m_ctx.Hooks.CallKillFileUtilProcesses();
    // Nothing to restore yet, so the filter has to run. The current mode number and mode buttons
    // are left alone in this branch.
    if (!HasFilteredItems()) {
        if (m_filter)
            m_filter->FilteredIds.clear();
        m_ctx.Hooks.CallShowBusyMask(true);
        // Lets the busy mask be painted before the work goes on. Other waiting events are handled
        // here too, so their handlers can run in the middle of this method.
        QCoreApplication::processEvents();
        SaveShownTree(ShownTreeKind({2, 3}, 1), 3);
        SetMarkedText(QString());
        // The run starts from the event loop, after the busy mask is up, and
        // enables the buttons again when it ends.
        StartFilterRun();
        return;
    }
    // Kinds 1 and 2 are searched for, and a tree with neither counts as 3. That equals the target,
    // so it is not saved.
    SaveShownTree(ShownTreeKind({1, 2}, 3), 3);
    m_ctx.SetListModeButtons(3);
    m_ctx.State.LeftTreeMode = 3;
    RestoreFilteredTree();
    ShowFirstItem(3, true);
    SetMarkedText(m_ctx.State.MarkedTextFiltered);
    // Counted after the restore, because LeftItemCount walks the visible tree. Unlike the file
    // list's text, this one is made anew at each switch.
    m_ctx.State.TotalsTextFiltered = TotalFoundText(m_ctx.Totals.FilteredBytes, quint64(m_ctx.Totals.FilteredFiles),
                                            quint64(LeftItemCount()));
    SetFoundTotals(m_ctx.State.TotalsTextFiltered);
    Finish();
}

// ----------------------------------------------------- file list build --

void LeftTreeModes::BuildFileListTree()
{
    QTreeWidget *left = m_ctx.Pane.LeftTree;
    if (!left)
        return;
    ResultStore &store = m_ctx.Store;
    ForgetLeftItems();
    left->clear();
    const QIcon icon = KindIcons::Picture(KindIcons::Folder);
    const QFont font(QStringLiteral("Lucida Grande"), 11);
    const QSize hint(18, 18);
    left->setIconSize(QSize(16, 16));

    const QString rootName = FileListRootName(m_ctx.Volume.get());
    qint64 rootId = 0, rootParent = 0;
    RootIdsOf(m_ctx.FsClass(), &rootId, &rootParent);

    // Makes a detached item that carries both ids, the kind 2 that ShownTreeKind looks for, and
    // its level as text. ShowFirstItem and ListViewBuilder pick what to show by that level.
    const auto makeItem = [&](const QString &name, qint64 id, qint64 parentId, const char *level) {
        auto *item = new QTreeWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setText(LeftColumn::Label, name);
        item->setCheckState(LeftColumn::Label, Qt::Unchecked);
        item->setIcon(LeftColumn::Label, icon);
        item->setSizeHint(LeftColumn::Label, hint);
        item->setFont(LeftColumn::Label, font);
        if (!name.isEmpty())
            item->setToolTip(LeftColumn::Label, name);
        item->setText(LeftColumn::Id, QString::number(id));
        item->setText(LeftColumn::ParentId, QString::number(parentId));
        item->setText(LeftColumn::TreeKind, QStringLiteral("2"));
        item->setText(LeftColumn::Level, QLatin1String(level));
        return item;
    };
    // The groups and their types are read under the model's lock; their
    // names are asked for afterwards, since the name hook takes that lock
    // itself, and the new entries are filed under it again at the end.
    QList<qint64> groups;
    QHash<qint64, QList<qint64>> typesOfGroup;
    {
        QMutexLocker lock(&store.ModelMutex);
        // The scan's own root entry doubles as the root of the file list, so it only gets list ids
        // and no new holder. The groups filed later hang under the same rootId.
        if (TREEITEM *scanRoot = store.ChildrenHash.value(rootParent, nullptr)) {
            scanRoot->Record->ListId = rootId;
            scanRoot->Record->TypeId = rootParent;
            scanRoot->Record->CheckState2 = 3;
        }
        groups = store.GroupHash.keys();
        for (qint64 group : std::as_const(groups))
            typesOfGroup.insert(group, store.GroupTypeHash.values(group));
    }
    // Hash keys come in no fixed order; sorting by id gives the groups the same order on each
    // build.
    std::sort(groups.begin(), groups.end());

    QTreeWidgetItem *root = makeItem(rootName, rootId, rootParent, "0");
    root->setToolTip(LeftColumn::Label, QString());
    QList<FileListEntry> entries;
    for (qint64 group : std::as_const(groups)) {
        // A group other than these three still gets its folder, with an empty label and no
        // tooltip.
        const QString name = group == EntryIds::PhotoListGroup   ? Tr("Photos")
                             : group == EntryIds::AudioListGroup ? Tr("Audio")
                             : group == EntryIds::VideoListGroup ? Tr("Video")
                                                                 : QString();
        QTreeWidgetItem *groupItem = makeItem(name, group, rootId, "1");
        root->addChild(groupItem);
        // Kind 1 under the root's id is what the right pane looks for at level 0; the types below
        // get kind 2 for level 1.
        entries.append({name, 1, group, rootId});
        for (qint64 type : typesOfGroup.value(group)) {
            const QString typeName = m_ctx.Hooks.CallGetExtensionName(type);
            groupItem->addChild(makeItem(typeName, type, group, "2"));
            entries.append({typeName, 2, type, group});
        }
    }
    AddFileListEntries(store, entries);
    // The whole branch is attached in one insertion. Expanding comes after it, since an item has
    // no expansion state until it belongs to a tree.
    left->addTopLevelItem(root);
    root->setExpanded(true);
    root->setSelected(false);
}
