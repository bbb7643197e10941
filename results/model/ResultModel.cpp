/*
 * Files the finds of file-system walks and signature scans in the shared ResultStore and decides
 * which nodes the left-hand tree gets. A scan begins with ResetForScan, then a root entry, which
 * sets LastAddedRecord; until that is set, file-system entries are turned away. Each find becomes
 * a TREEITEM holder, which goes into ItemHash before its parents go into ParentHash. Tree nodes
 * are kept as plain data and linked by serial number. Work on the store happens under ModelMutex,
 * while signals gather in a PendingSignals and leave through Emit once the lock is released.
 */
#include "results/model/ResultModel.h"

#include "device/ReadDeviceSectors.h"
#include "results/model/EntryIds.h"
#include "results/model/NameSanitizer.h"
#include "results/model/TREEITEM.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// Longest name kept, in UTF-16 units; also where the search for a terminating zero stops.
constexpr int MaxNameUnits = 255;
// Bound for writing an id back into the caller's name array, which must hold this many units.
constexpr int CallerNameUnits = 260;
// In bytes, 5 * 1024 * 1024: a photo of exactly this size can still be previewed, one byte more
// and it cannot.
constexpr qint64 PreviewSizeLimit = 5242880;

const char *const FolderIcon = ":/images/img_Folder.png";
const char *const DeletedFolderIcon = ":/images/img_FolderDeleted.png";

// Looks the text up in the context "ScanResults" and not in one named after the class, so
// translations must be filed under that context to be found.
QString Tr(const char *text)
{
    return QCoreApplication::translate("ScanResults", text);
}

// A category outside 1 to 3 gets the plain folder icon, although GroupFolderId puts it with the
// photos.
QString GroupIcon(int category)
{
    switch (category) {
    case 1: return QStringLiteral(":/images/img_PhotoFolder.png");
    case 2: return QStringLiteral(":/images/img_AudioFolder.png");
    case 3: return QStringLiteral(":/images/img_VideoFolder.png");
    default: return QString::fromLatin1(FolderIcon);
    }
}

} // namespace

// Signals decided under the model lock and sent after it is released, so a
// directly connected receiver may call back into the model.
struct ResultModel::PendingSignals
{
    // Copies in the order they were made, so a parent made in the same call comes before its
    // children.
    QList<LeftTreeNode> nodes;
    bool reset = false;
    // Holds a copy of the record, so it stays valid after the lock is gone.
    std::optional<std::pair<tagNTDIR, int>> preview;
};

ResultModel::ResultModel(ResultStore &store, QObject *parent)
    : QObject(parent), m_store(store), m_classifier(store.ExtraTypeHash, store.TypeIdList, store.HeaderList)
{
    // Signal arguments of these types can only cross threads in a queued connection once they are
    // registered.
    qRegisterMetaType<LeftTreeNode>();
    qRegisterMetaType<tagNTDIR>();
}

void ResultModel::SetShowPreview(bool show)
{
    QMutexLocker lock(&m_store.ModelMutex);
    m_showPreview = show;
}

ResultModel::~ResultModel() = default;

// Call it without the model lock. The reset goes first, so it cannot wipe nodes announced by the
// same call, and the nodes keep their order because a child names its parent by serial.
void ResultModel::Emit(const PendingSignals &out)
{
    if (out.reset)
        emit LeftTreeReset();
    for (const LeftTreeNode &node : out.nodes)
        emit LeftTreeNodeAdded(node);
    if (out.preview)
        emit PreviewRequested(out.preview->first, out.preview->second);
}

// Keeps a copy of the volume, so the caller's structure may go away afterwards. Null leaves no
// volume: roots are then named "Root", and previews are not parsed again for want of a device
// path.
void ResultModel::SetScanVolume(const VOLUMEINFO *volume)
{
    QMutexLocker lock(&m_store.ModelMutex);
    if (volume)
        m_volume = *volume;
    else
        m_volume.reset();
}

void ResultModel::SetSectorLocator(SectorLocator locator)
{
    QMutexLocker lock(&m_store.ModelMutex);
    m_locator = std::move(locator);
}

void ResultModel::SetPhotoReparser(PhotoReparser reparser)
{
    QMutexLocker lock(&m_store.ModelMutex);
    m_reparser = std::move(reparser);
}

void ResultModel::RestartPreviewSampling()
{
    QMutexLocker lock(&m_store.ModelMutex);
    m_previewSampleCounter = 0;
}

// Leaves the store's containers as they are; emptying them is the work of ClearResultModel.
// m_nextSerial runs on, so a serial from an earlier scan never names a node of this one. The
// preview sample counter also stays, having its own restart.
void ResultModel::ResetForScan()
{
    PendingSignals out;
    {
        QMutexLocker lock(&m_store.ModelMutex);
        // Handed to the reparser, which tells by it that a new scan has begun.
        ++m_scanSerial;
        m_entryCount = 0;
        m_firstJpegCount = 0;
        m_classifier.RestartIssuedIds();
        m_store.ModelRootRecord = nullptr;
        // A null here makes AddEntryToTree turn entries away until a root is made.
        m_store.LastAddedRecord = nullptr;
        ForgetLeftTree(out);
    }
    Emit(out);
}

// Forgets the left-tree nodes and what hangs on them; the GUI is told to
// empty its tree. Called with the model lock held.
void ResultModel::ForgetLeftTree(PendingSignals &out)
{
    m_nodes.clear();
    m_firstNodeOfId.clear();
    m_lastNodeOfId.clear();
    // Zero stands for the top level, as no node has that serial.
    m_modelRootNode = 0;
    m_typeFolderGroup.clear();
    out.reset = true;
}

// Appends a node with only its ids and serials set; the caller fills in the rest through the
// reference and then copies it into the pending signals. The reference points into m_nodes, so use
// it up before the next node is added.
LeftTreeNode &ResultModel::AddNode(qint64 id, qint64 parentId, quint64 parentSerial, PendingSignals &out)
{
    Q_UNUSED(out);
    LeftTreeNode node;
    node.Serial = m_nextSerial++;
    node.ParentSerial = parentSerial;
    node.Id = id;
    node.ParentId = parentId;
    m_nodes.append(node);
    // The first node of an id stays its parent node for later entries, while the last-node map is
    // overwritten each time. With two nodes of one id, serials 4 and 9, the first map says 4 and
    // the last map 9.
    if (!m_firstNodeOfId.contains(id))
        m_firstNodeOfId.insert(id, node.Serial);
    m_lastNodeOfId.insert(id, node.Serial);
    return m_nodes.last();
}

// The holder goes into ItemHash before the id's parent is filed: ParentHash
// then reads the parent from the holder instead of keeping a copy.
TREEITEM *ResultModel::FileHolder(TREEITEM *holder)
{
    const tagNTDIR &r = *holder->Record;
    m_store.ItemHash.insert(r.Id, holder);
    m_store.ChildrenHash.insert(r.ParentId, holder);
    m_store.ParentHash.insert(r.Id, r.ParentId);
    return holder;
}

// ---------------------------------------------------------------------------
// Roots

QString ResultModel::RootNameForFileSystem() const
{
    // An image is named after its file, so a path ending in "backup/disk.img" gives "disk.img";
    // other volumes give their display name.
    QString name = Tr("Root");
    if (m_volume) {
        if (IsImageKind(m_volume->MediaKind))
            name = QFileInfo(m_volume->DevicePath).fileName();
        else
            name = m_volume->DisplayName;
    }
    return name;
}

// Stricter than the name for a file system: a display name is used only for a volume with a parent
// number or for block storage. Other volumes that are not images are called "Root".
QString ResultModel::RootNameForSignatureScan() const
{
    if (!m_volume)
        return Tr("Root");
    if (m_volume->IsImage())
        return QFileInfo(m_volume->DevicePath).fileName();
    if (m_volume->ParentNumber != 0 || m_volume->MediaKind == MediaKindCode::BlockStorage)
        return m_volume->DisplayName;
    return Tr("Root");
}

// Makes the top-level node and the holder of a file-system root. An unknown file system leaves the
// record's ids at their initial values. Unlike MakeRoot it leaves m_modelRootNode alone, as that
// serves the group folders of signature scans.
void ResultModel::CreateRootEntry(int fileSystem)
{
    PendingSignals out;
    {
        QMutexLocker lock(&m_store.ModelMutex);
        tagNTDIR record;
        switch (fileSystem) {
        case FsFat: record.Id = EntryIds::FatRoot; record.ParentId = EntryIds::FatRootParent; break;
        case FsNtfs: record.Id = EntryIds::NtfsRoot; record.ParentId = EntryIds::NtfsRootParent; break;
        case FsExFat: record.Id = EntryIds::ExFatRoot; record.ParentId = EntryIds::ExFatRootParent; break;
        default: break;
        }
        record.Flags = EntryFlags::Folder;
        record.CheckState1 = CheckStates::Unchecked;
        // Volume and image names come from outside the program, so they pass the sanitizer like
        // names from a disk.
        QString name = NameSanitizer::Sanitize(RootNameForFileSystem(), qint64(record.Id));

        LeftTreeNode &node = AddNode(record.Id, record.ParentId, 0, out);
        node.Label = name;
        node.ToolTip = name;
        node.Icon = QString::fromLatin1(FolderIcon);
        node.Expand = true;
        // The list takes a copy, so every field must be set before this line.
        out.nodes.append(node);

        auto *holder = new TREEITEM(&record, name);
        FileHolder(holder);
        // Both pointers must aim at the holder's record, since the local one ends with this block.
        m_store.ModelRootRecord = holder->Record.get();
        m_store.LastAddedRecord = holder->Record.get();
        // The id list starts over with the root as its first entry.
        m_store.EntryIdList.clear();
        m_store.EntryIdList.append(record.Id);
    }
    Emit(out);
}

void ResultModel::SetDirTreeItem()
{
    PendingSignals out;
    {
        QMutexLocker lock(&m_store.ModelMutex);
        tagNTDIR record;
        record.Id = EntryIds::SignatureRoot;
        record.ParentId = EntryIds::SignatureRootParent;
        record.Flags = EntryFlags::Folder;
        record.CheckState1 = CheckStates::Unchecked;
        QString name = NameSanitizer::Sanitize(RootNameForSignatureScan(), qint64(record.Id));
        MakeRoot(record, name, out);
    }
    Emit(out);
}

// Root for scans that sort finds into group folders. Expects the lock to be held and a name that
// is already sanitized.
void ResultModel::MakeRoot(tagNTDIR &record, const QString &rootName, PendingSignals &out)
{
    QString name = rootName;
    auto *holder = new TREEITEM(&record, name);
    FileHolder(holder);
    m_store.ModelRootRecord = holder->Record.get();
    m_store.LastAddedRecord = holder->Record.get();

    LeftTreeNode &node = AddNode(record.Id, record.ParentId, 0, out);
    node.Label = name;
    node.Icon = QString::fromLatin1(FolderIcon);
    node.CountColumn = true;
    node.Expand = true;
    out.nodes.append(node);
    // Groups made later hang under this serial.
    m_modelRootNode = node.Serial;

    m_store.EntryIdList.clear();
    m_store.EntryIdList.append(record.Id);
}

// ---------------------------------------------------------------------------
// Signature-scan folders

qint64 ResultModel::GroupFolderId(int category)
{
    // Every category other than 2 and 3 counts as photo, so each find has a group to go to.
    switch (category) {
    case 2: return EntryIds::AudioGroupFolder;
    case 3: return EntryIds::VideoGroupFolder;
    default: return EntryIds::PhotoGroupFolder;
    }
}

void ResultModel::SetDirTreeItem(char category, uint groupId)
{
    PendingSignals out;
    {
        QMutexLocker lock(&m_store.ModelMutex);
        MakeGroupFolder(category, qint64(groupId), out);
    }
    Emit(out);
}

// Files a group folder under the signature root and announces its node. Expects the lock to be
// held. It does not look for an existing group, so a second call with the same id makes a second
// node; GetDirRawRecovery checks first.
void ResultModel::MakeGroupFolder(int category, qint64 groupId, PendingSignals &out)
{
    tagNTDIR record;
    record.Id = groupId;
    record.ParentId = EntryIds::SignatureRoot;
    record.Flags = EntryFlags::Folder;
    record.CheckState1 = CheckStates::Unchecked;
    record.Category = quint8(category);

    // New groups go under the root made last.
    m_modelRootNode = m_lastNodeOfId.value(EntryIds::SignatureRoot, 0);

    QString name;
    switch (category) {
    case 1: name = Tr("Photos"); break;
    case 2: name = Tr("Audio"); break;
    case 3: name = Tr("Video"); break;
    default: break;
    }
    auto *holder = new TREEITEM(&record, name);
    if (category < 1 || category > 3)
        holder->Record->Name.clear();   // a group without a name keeps its empty label
    FileHolder(holder);

    LeftTreeNode &node = AddNode(groupId, EntryIds::SignatureRoot, m_modelRootNode, out);
    node.Label = (category >= 1 && category <= 3) ? name : QString();
    node.Icon = GroupIcon(category);
    node.CountColumn = true;
    node.Expand = true;
    out.nodes.append(node);
    m_store.EntryIdList.append(groupId);
}

void ResultModel::GetDirRawRecovery(tagNTDIR *record, const QString &folderName, char category)
{
    if (!record)
        return;
    PendingSignals out;
    {
        QMutexLocker lock(&m_store.ModelMutex);
        m_store.FileSystemEntriesFirst = false;
        // Set before the holder is made, so that the holder's record carries the category too.
        record->Category = quint8(category);
        const qint64 groupId = GroupFolderId(category);

        QString name = NameSanitizer::Sanitize(folderName, qint64(record->Id));
        auto *holder = new TREEITEM(record, name);

        quint64 parent = m_firstNodeOfId.value(groupId, 0);
        // Only a group that was there before needs opening again; a group made below is already
        // sent with Expand set.
        bool expandParent = parent != 0;
        if (!parent) {
            // The group must come first: its node is then announced before the folder's, and its
            // serial is known when the folder names its parent.
            MakeGroupFolder(category, groupId, out);
            // Points at the group only for now; MakeGroupFolder looks up the root again before it
            // hangs a further group.
            m_modelRootNode = m_lastNodeOfId.value(groupId, 0);
            parent = m_modelRootNode;
        }
        LeftTreeNode &node = AddNode(record->Id, groupId, parent, out);
        node.Label = name;
        node.ToolTip = name;
        node.Icon = GroupIcon(category);
        node.CountColumn = true;
        node.ExpandParent = expandParent;
        out.nodes.append(node);
        // FolderCountLabels needs this link to add the folder's files to its group's sum.
        m_typeFolderGroup.insert(record->Id, groupId);

        FileHolder(holder);
        m_store.EntryIdList.append(record->Id);
        // Raised after the folder is filed and under the same lock, so whoever sees it under the
        // lock also finds the folder.
        m_store.FolderReady = true;
    }
    Emit(out);
}

// Files the find only in the holder, child, parent and id containers. It is not classified by
// extension and gets no tree node, and neither LastAddedRecord nor the entry count moves.
void ResultModel::AddSignatureHit(const tagNTDIR &record, const QString &hitName)
{
    QMutexLocker lock(&m_store.ModelMutex);
    QString name = NameSanitizer::Sanitize(hitName, qint64(record.Id));
    auto *holder = new TREEITEM(&record, name);
    FileHolder(holder);
    m_store.EntryIdList.append(record.Id);
}

void ResultModel::CountFileInFolder(qint64 folderId)
{
    QMutexLocker lock(&m_store.ModelMutex);
    QList<FOLDERCOUNT> &counts = m_store.RawFolderList;
    // The place of the folder's node, looked up by id; checked, since the
    // list may have been emptied and filled again since.
    qsizetype at = m_folderCountAt.value(folderId, -1);
    // The remembered place holds only if it is inside the list and still belongs to this folder.
    // If place 2 was noted and the refilled list has one element, the test fails and the list is
    // searched.
    if (at < 0 || at >= counts.size() || qint64(counts[at].FolderId) != folderId) {
        at = -1;
        for (qsizetype i = 0; i < counts.size(); ++i)
            if (qint64(counts[i].FolderId) == folderId) {
                at = i;
                break;
            }
    }
    if (at >= 0) {
        ++counts[at].FileCount;
    } else {
        FOLDERCOUNT node;
        node.FolderId = quint64(folderId);
        node.FileCount = 1;
        // The size before the append is the index the new element gets.
        at = counts.size();
        counts.append(node);
    }
    // Noted after a search and after an append alike, so the next file of this folder is counted
    // without a search.
    m_folderCountAt.insert(folderId, at);
}

// Per-type folders come first in list order, then the groups that have a node. Two folders of the
// photo group with 12 and 3 files give labels of 12, 3 and then 15 for the group. A group without
// files is still listed, with 0.
QList<FolderCountLabel> ResultModel::FolderCountLabels() const
{
    QMutexLocker lock(&m_store.ModelMutex);
    QList<FolderCountLabel> labels;
    QHash<qint64, quint32> sums;
    for (const FOLDERCOUNT &node : m_store.RawFolderList) {
        labels.append({qint64(node.FolderId), node.FileCount});
        // A folder with no known group gives 0: it keeps its own label but adds to no sum.
        const qint64 group = m_typeFolderGroup.value(qint64(node.FolderId), 0);
        if (group)
            sums[group] += node.FileCount;
    }
    for (qint64 group : {EntryIds::PhotoGroupFolder, EntryIds::AudioGroupFolder, EntryIds::VideoGroupFolder})
        if (m_firstNodeOfId.contains(group))
            labels.append({group, sums.value(group, 0)});
    return labels;
}

// Cuts the label at " (" and puts the new count behind the first part: "JPEG (2)" splits into
// "JPEG" and "2)", and with count 3 becomes "JPEG (3)". An empty label leaves no parts and gives
// just " (3)".
QString ResultModel::RelabelText(const QString &label, quint32 count)
{
    const QStringList parts = label.split(QStringLiteral(" ("), Qt::SkipEmptyParts);
    const QString first = parts.isEmpty() ? label : parts.first();
    return first + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

// ---------------------------------------------------------------------------
// File-system entries

void ResultModel::AddEntryToTree(tagNTDIR *record, ushort *name, int fileSystem, int kind)
{
    if (!record || !name)
        return;
    // At most 255 units, so a name without a zero is not read further.
    int n = GetUnicodeNameLength(name);
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(name), n);
    // Must be noted before the call, because the other overload writes the id into an empty text.
    const bool wasEmpty = text.isEmpty();
    AddEntryToTree(record, text, fileSystem, kind);
    if (wasEmpty) {
        const QString id = QString::number(record->Id);
        for (int i = 0; i < id.size() && i < CallerNameUnits; ++i)
            name[i] = id[i].unicode();
    }
}

// Works in two locked stretches. The first tidies the caller's record and name, drops deleted
// files of zero size and makes a folder's tree node; the second classifies a copy and files it.
// Between them the lock is released for the preview re-parse, so other threads can work on the
// model there.
void ResultModel::AddEntryToTree(tagNTDIR *record, QString &name, int fileSystem, int kind)
{
    if (!record)
        return;
    PendingSignals out;
    {
        QMutexLocker lock(&m_store.ModelMutex);
        // Entries dropped below are not counted, so the kind of the first entry really filed
        // decides.
        if (m_entryCount == 0)
            m_store.FileSystemEntriesFirst = kind == KindDirectory;
        record->CheckState1 = CheckStates::Unchecked;
        // Folders and live files of zero size pass. Nothing is pending yet, so there is nothing to
        // emit.
        if (!record->IsFolder() && record->Deleted && qint64(record->Size) == 0)
            return;
        // Leaves just one of the two flags and drops all other bits.
        if (fileSystem == FsExFat)
            record->Flags = (record->Flags & EntryFlags::Folder) ? EntryFlags::Folder : EntryFlags::File;
        if (name.size() > MaxNameUnits)
            name.truncate(MaxNameUnits);
        if (name.isEmpty())
            name = QString::number(record->Id);
        // The cleaned name is kept apart, so the caller's name still has the spelling from the
        // disk for OnDiskNames.
        const QString entryName = NameSanitizer::Sanitize(name, qint64(record->Id));
        if (record->IsFolder())
            AddFolderNode(*record, entryName, out);
        // The model is closed, so nothing is filed. The lock goes before Emit, since a receiver
        // may call back into the model.
        if (!m_store.LastAddedRecord) {
            lock.unlock();
            Emit(out);
            return;
        }

        // ReparsePhotoPreviews locks the model itself and then runs outside callbacks, which must
        // not hold up other threads that need the model.
        lock.unlock();
        if (WantsPreviewReparse(*record, entryName))
            ReparsePhotoPreviews(record, fileSystem);
        lock.relock();

        // Copied after the re-parse so the preview fields come along. What Classify sets goes only
        // into this copy, not into the caller's record.
        tagNTDIR working = *record;
        ++m_entryCount;
        bool typed = false;
        // A folder has group 0, which also keeps it out of the JPEG list and the previews.
        const qint64 group = working.IsFolder() ? 0 : Classify(working, entryName, typed);
        TREEITEM *holder = FileEntry(working, entryName, typed);
        // Keyed by the holder's record and stored only where cleaning or the id changed nothing
        // less than the text, so a missing key means both names are equal.
        if (entryName != name)
            m_store.OnDiskNames.insert(holder->Record.get(), name);
        NoteFirstJpegAndPreview(*holder->Record, group, entryName, fileSystem, out);
    }
    Emit(out);
}

// The left-tree node of a folder, under the first node of its parent; 0 when
// the parent has none.
quint64 ResultModel::AddFolderNode(const tagNTDIR &record, const QString &name, PendingSignals &out)
{
    // Parents have to arrive before their children: a folder whose parent has no node gets none
    // itself, though AddEntryToTree still files its holder.
    const quint64 parent = m_firstNodeOfId.value(record.ParentId, 0);
    if (!parent)
        return 0;
    LeftTreeNode &node = AddNode(record.Id, record.ParentId, parent, out);
    node.Label = name;
    node.Icon = QString::fromLatin1(record.Deleted ? DeletedFolderIcon : FolderIcon);
    node.CountColumn = true;
    out.nodes.append(node);
    return node.Serial;
}

// Files the entry's type in the file list by type (typed: it has one, so
// FileEntry files the type as a parent); returns its list group (0: none).
qint64 ResultModel::Classify(tagNTDIR &working, const QString &name, bool &typed)
{
    const qint64 group = m_classifier.GetFileGroupId(name);
    const qint64 type = m_classifier.GetFileTypeId(name);
    // Without a type the file is not listed by type, yet its group is still returned, so the
    // caller can treat it as a JPEG or photo.
    if (!group || !type)
        return group;
    typed = true;
    working.ListKind = 3;
    // The file's own id, so FileEntry files the type and the folder as two parents of the same id.
    working.ListId = working.Id;
    working.TypeId = type;
    working.CheckState2 = CheckStates::Unchecked;
    // Only for a type not seen yet, so a type is not added again for every file that has it.
    if (!m_classifier.IsTypeSeen(quint32(type))) {
        m_store.TypeIdList.append(quint32(type));
        m_store.GroupTypeHash.insert(group, type);
    }
    m_store.GroupHash.insert(group, group);
    return group;
}

// Makes the holder and files it by id, by type if it has one, and by folder. Expects the lock to
// be held and LastAddedRecord to have been checked by the caller.
TREEITEM *ResultModel::FileEntry(const tagNTDIR &working, const QString &name, bool typed)
{
    QString holderName = name;
    auto *holder = new TREEITEM(&working, holderName);
    m_store.LastAddedRecord = holder->Record.get();
    m_store.EntryIdList.append(working.Id);
    // The holder first: ParentHash reads the id's type and folder from it.
    m_store.ItemHash.insert(working.Id, holder);
    // The type goes in before the folder because ParentHash.value() gives the newest parent. With
    // type 7 filed first and folder 5 after it, value() gives 5 and values() gives 5, 7.
    if (typed)
        m_store.ParentHash.insert(working.ListId, working.TypeId);
    if (working.ListKind == 3) {
        m_store.TypeEntryHash.insert(working.TypeId, holder);
        // The holder is listed under its type here and under its folder below, so the children of
        // either id include it.
        m_store.ChildrenHash.insert(working.TypeId, holder);
    }
    m_store.ChildrenHash.insert(working.ParentId, holder);
    m_store.ParentHash.insert(working.Id, working.ParentId);
    // The list's name is the holder's own (shared, not a second copy).
    if (!working.IsFolder())
        m_store.FileNameHash.insert(working.Id, holder->Record->Name);
    return holder;
}

void ResultModel::NoteFirstJpegAndPreview(const tagNTDIR &entry, qint64 group, const QString &name, int fileSystem,
                                          PendingSignals &out)
{
    if (!group)
        return;
    const qint64 size = qint64(entry.Size);
    // Kept at 1 or more, since it is the divisor of the sampling below.
    const quint32 sectorSize = qMax<quint32>(1, g_SectorSize.load());
    // Collects up to ten JPEG ids, leaving out files shorter than a sector: with sectors of 512
    // bytes, a file of 511 is passed over and one of 512 is taken.
    if (m_firstJpegCount < 10 && size >= qint64(sectorSize) && FileTypeClassifier::IsJpegFile(name)) {
        m_store.FirstJpegIdList.append(entry.Id);
        ++m_firstJpegCount;
    }
    if (!m_showPreview || size > PreviewSizeLimit
        || FileTypeClassifier::GetScanPreviewGroup(name) != EntryIds::PhotoListGroup)
        return;
    // Counts only photos that passed the tests above, so large files and other types do not shift
    // the sampling.
    ++m_previewSampleCounter;
    // The sector size doubles as the sampling step: with 512, the photos numbered 512, 1024 and so
    // on ask for a preview.
    if (m_previewSampleCounter % sectorSize == 0 && fileSystem >= FsFat && fileSystem <= FsExFat)
        out.preview = std::make_pair(entry, fileSystem);
}

// A deleted photo, or a live camera RAW file of a walk that does not know
// its embedded pictures yet: its first sector is parsed again for them.
bool ResultModel::WantsPreviewReparse(const tagNTDIR &record, const QString &name)
{
    // For a deleted file the name alone decides, even if preview offsets are already set. A live
    // file must lack at least one of them, 0 meaning not known.
    if (record.Deleted)
        return FileTypeClassifier::IsPreviewPhotoType(name);
    return !record.FoundBySignature && !record.IsFolder() && FileTypeClassifier::IsCameraRawName(name)
           && (record.Preview1Offset == 0 || record.Preview2Offset == 0);
}

// Copies the callbacks, the path and the scan count under the lock and runs the callbacks after
// releasing it, so a setter called meanwhile does not disturb this run. Must be called without the
// lock.
void ResultModel::ReparsePhotoPreviews(tagNTDIR *record, int fileSystem) const
{
    SectorLocator locator;
    PhotoReparser reparse;
    QString devicePath;
    quint64 scan = 0;
    {
        QMutexLocker lock(&m_store.ModelMutex);
        locator = m_locator;
        reparse = m_reparser;
        devicePath = m_volume ? m_volume->DevicePath : QString();
        scan = m_scanSerial;
    }
    quint64 sector = 0;
    // The locator is asked last, once both callbacks and a device path are known to exist; its
    // success is what makes the sector usable.
    if (!locator || !reparse || devicePath.isEmpty() || !locator(*record, fileSystem, &sector))
        return;
    // Filled apart from the entry, so a failed parse leaves the entry's own fields as they were,
    // and a successful one changes just the four preview fields.
    tagNTDIR previews;
    if (!reparse(devicePath, sector, scan, &previews))
        return;
    record->Preview1Offset = previews.Preview1Offset;
    record->Preview2Offset = previews.Preview2Offset;
    record->Preview1Length = previews.Preview1Length;
    record->Preview2Length = previews.Preview2Length;
}

// ---------------------------------------------------------------------------
// Reset, tree items, small operations

void ResultModel::ClearResultModel()
{
    // Empties the store only. The entry and JPEG counts, the scan count and the issued type ids
    // are restarted by ResetForScan.
    m_store.Release();
    PendingSignals out;
    {
        QMutexLocker lock(&m_store.ModelMutex);
        ForgetLeftTree(out);
    }
    Emit(out);
}

// Returns the list as it stands now; nodes added later reach the caller only through
// LeftTreeNodeAdded.
QList<LeftTreeNode> ResultModel::LeftTreeNodes() const
{
    QMutexLocker lock(&m_store.ModelMutex);
    return m_nodes;
}

// For callers outside the model. Code that already holds the lock, such as Classify, asks
// m_classifier directly, and so it is with the three wrappers below.
qint64 ResultModel::GetFileTypeId(const QString &name)
{
    QMutexLocker lock(&m_store.ModelMutex);
    return m_classifier.GetFileTypeId(name);
}

qint64 ResultModel::GetFileGroupId(const QString &name) const
{
    QMutexLocker lock(&m_store.ModelMutex);
    return m_classifier.GetFileGroupId(name);
}

QString ResultModel::GetExtensionName(qint64 typeId) const
{
    QMutexLocker lock(&m_store.ModelMutex);
    return m_classifier.GetExtensionName(typeId);
}

bool ResultModel::IsTypeSeen(quint32 typeId) const
{
    QMutexLocker lock(&m_store.ModelMutex);
    return m_classifier.IsTypeSeen(typeId);
}

int ResultModel::GetUnicodeNameLength(const ushort *name)
{
    if (!name)
        return 0;
    int n = 0;
    // The bound is tested before the unit is read, so the unit after the 255th is never touched.
    while (n < MaxNameUnits && name[n] != 0)
        ++n;
    return n;
}

// Counts the zero as well: "abc" gives 4 and an empty text 1. A field of 32 bytes without a zero
// gives 32, and null gives 0.
int ResultModel::GetTextFieldLength(const char *text)
{
    if (!text)
        return 0;
    for (int i = 0; i < 32; ++i)
        if (text[i] == 0)
            return i + 1;
    return 32;
}

quint32 ResultModel::ReadBigEndianU32(const void *p)
{
    if (!p)
        return 0;
    // Reads byte by byte, so neither the alignment of the pointer nor the machine's byte order
    // matters; four bytes must be readable. The bytes 00 00 01 02 give 258. Widening to quint32
    // before the shift keeps a first byte of 128 or more from overflowing a signed int.
    const auto *b = static_cast<const unsigned char *>(p);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}
