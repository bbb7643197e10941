/*
 * Turns the entries a directory walk meets into parent-before-child calls on the reader's sink.
 * EnterFolder decides whether a folder is walked now, set aside as lost or skipped, and
 * AddWantedFile flushes the pending path ahead of the file. Clusters walked, clusters filed and
 * ids filed are kept apart, since a folder can be walked without ever being filed. Each
 * EnterFolder that returns true needs one PopFolderPath, or later files would bring in folders
 * they don't lie in.
 */
#include "fs/common/FolderTreeBuilder.h"

#include "fs/common/FsEntrySink.h"
#include "fs/common/FsVolumeReader.h"

namespace {

constexpr int KindDirectory = 1;
constexpr ulong WalkProgressMaximum = 100000;

} // namespace

FolderTreeBuilder::FolderTreeBuilder(FsVolumeReader &reader) : m_reader(reader)
{
}

void FolderTreeBuilder::Clear()
{
    m_path.clear();
    m_addedClusters.clear();
    m_addedIds.clear();
    m_walked.clear();
    FreeLostFolders();
    m_lostPass = false;
}

void FolderTreeBuilder::PushFolderPath(const tagNTDIR &record, const QString &name)
{
    PathNode node;
    node.Record = record;
    node.Name = name;
    m_path.push_back(std::move(node));
}

void FolderTreeBuilder::PopFolderPath()
{
    if (!m_path.empty())
        m_path.pop_back();
}

bool FolderTreeBuilder::MarkWalked(quint64 cluster)
{
    if (m_walked.contains(cluster))
        return false;
    m_walked.insert(cluster);
    return true;
}

bool FolderTreeBuilder::EnsureRoot(bool setProgress)
{
    const FoundCounters &c = m_reader.Counters();
    // The entry total doubles as the mark that the root exists, so it must be zero when a scan
    // starts; Clear leaves it alone.
    if (c.Entries->load() != 0)
        return false;
    if (setProgress) {
        emit m_reader.SetMaxProgressValue(WalkProgressMaximum);
        emit m_reader.SetProgressValue(1);
    }
    *c.Entries = 1;
    // The root counts as a folder: a first file one folder deep leaves Entries 3, Folders 2, Files
    // 1.
    ++*c.Folders;
    if (FsEntrySink *sink = m_reader.Sink())
        sink->CreateRootEntry(m_reader.FileSystem());
    m_addedIds.insert(m_reader.RootId());
    return true;
}

// The name goes as the volume holds it: the result model cleans it where it
// files it (NameSanitizer), and keeps the volume's own beside it.
void FolderTreeBuilder::Put(tagNTDIR &record, QString &name)
{
    if (FsEntrySink *sink = m_reader.Sink())
        sink->AddEntryToTree(&record, name, m_reader.FileSystem(), KindDirectory);
}

void FolderTreeBuilder::AddQueuedFolders()
{
    // Whatever a stop: a file filed below a folder the model lacks could be
    // neither shown nor saved. The path is no deeper than the walk goes.
    for (PathNode &node : m_path) {
        if (node.Added)
            continue;
        // The node stays on the path until popped, so this mark keeps a second file in the same
        // folder from filing it again.
        node.Added = true;
        AddFolder(node.Record, node.Name);
    }
}

// Works on copies of the record and name because the sink may change both, while the path node
// keeps what the walk read.
void FolderTreeBuilder::AddFolder(tagNTDIR record, const QString &folderName)
{
    const FoundCounters &c = m_reader.Counters();
    ++*c.Entries;
    ++*c.Folders;
    // A lost folder starts a path of its own, so its parent need not be on it; folders nested
    // below find their parent's id already noted.
    if (m_lostPass && record.ParentId != m_reader.RootId() && !m_addedIds.contains(record.ParentId))
        AddSurrogateParent(record.ParentId);
    m_addedClusters.insert(record.Location);
    m_addedIds.insert(record.Id);
    QString name = folderName;
    Put(record, name);
    m_reader.NoteFiled(true);
}

// The stand-in for a lost folder's parent that never got into the model
// (it held no wanted file): "Root <id>" directly under the root. Not counted.
void FolderTreeBuilder::AddSurrogateParent(qint64 parentId)
{
    tagNTDIR record;
    record.Flags = EntryFlags::Folder;
    record.Deleted = 1;
    record.Location = quint64(parentId);
    record.Id = parentId;
    record.ParentId = m_reader.RootId();
    m_addedIds.insert(parentId);
    QString name = m_reader.Tr("Root") + QLatin1Char(' ') + QString::number(parentId);
    Put(record, name);
}

void FolderTreeBuilder::AddWantedFile(tagNTDIR &record, QString &name, bool stepProgress)
{
    if (EnsureRoot(true))
        emit m_reader.SetStatusMsg();
    AddQueuedFolders();
    m_reader.ClaimListedFile(record);
    const FoundCounters &c = m_reader.Counters();
    ++*c.Entries;
    ++*c.Files;
    *c.Bytes += record.Size;
    Put(record, name);
    m_reader.NoteFiled(stepProgress);
}

bool FolderTreeBuilder::EnterFolder(const tagNTDIR &record, const QString &name, int maxDepth)
{
    if (IsKnownFolderCluster(record.Location))
        return false;
    if (record.Deleted) {
        if (!IsLostFolderListed(record.Location)) {
            LostFolder lost;
            lost.Cluster = record.Location;
            lost.ParentId = record.ParentId;
            lost.Record = record;
            lost.Name = name;
            AddLostFolder(lost);
        }
        return false;
    }
    // Comes before the depth test, so the waiting lost listing is dropped even when the live
    // folder is then turned away.
    RemoveLostFolder(record.Location);
    // Depth is tested first: a folder too deep here is not marked, and can still be walked from a
    // shallower entry.
    if (PathDepth() >= maxDepth || !MarkWalked(record.Location))
        return false;
    PushFolderPath(record, name);
    return true;
}

void FolderTreeBuilder::AddLostFolder(const LostFolder &folder)
{
    if (m_lostIndex.contains(folder.Cluster))
        return;
    m_lostIndex.insert(folder.Cluster, int(m_lost.size()));
    m_lost.push_back(folder);
}

bool FolderTreeBuilder::RemoveLostFolder(quint64 cluster)
{
    auto it = m_lostIndex.find(cluster);
    if (it == m_lostIndex.end())
        return false;
    // Flagged, not erased: erasing would shift the positions m_lostIndex holds and the one
    // WalkLostFolders loops by.
    m_lost[size_t(*it)].Removed = true;
    m_lostIndex.erase(it);
    return true;
}

void FolderTreeBuilder::WalkLostFolders(const std::function<void(const tagNTDIR &folder)> &walk)
{
    m_lostPass = true;
    // Goes by index and rereads the size, because walk may append to the list through EnterFolder.
    for (size_t i = 0; i < m_lost.size() && !m_reader.Aborted(); ++i) {
        // A copy, since such an append can reallocate the vector under a reference.
        const LostFolder lost = m_lost[i];
        if (lost.Removed || IsKnownFolderCluster(lost.Cluster) || !MarkWalked(lost.Cluster))
            continue;
        tagNTDIR record = lost.Record;
        record.Deleted = 1;
        record.ParentId = lost.ParentId;
        record.Location = lost.Cluster;
        PushFolderPath(record, lost.Name);
        walk(record);
        PopFolderPath();
    }
    m_lostPass = false;
}

void FolderTreeBuilder::FreeLostFolders()
{
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<LostFolder>().swap(m_lost);
    m_lostIndex.clear();
}
