#include "fs/exfat/ExFatDirectoryWalk.h"

#include "fs/exfat/CexFAT.h"

namespace {

constexpr quint8 BitmapEntry = 0x81;
constexpr quint8 UpcaseEntry = 0x82;
constexpr quint8 LabelEntry = 0x83;
constexpr quint8 FolderAttribute = 0x10;

} // namespace

ExFatDirectoryWalk::ExFatDirectoryWalk(CexFAT &reader) : m_reader(reader)
{
}

void ExFatDirectoryWalk::WalkVolume()
{
    m_reader.BuildClusterMap();
    const EXFATBOOTINFO &boot = m_reader.Boot();
    m_chainBudget = ChainPasses * boot.ClusterEnd();
    quint32 root = boot.RootCluster;
    if (root <= 3 || root >= boot.ClusterEnd())
        root = 4;
    m_reader.Tree().MarkWalked(root);
    WalkClusters(m_reader.GetFatChain(root), m_reader.RootId(), false, true);
    if (m_reader.ScanMode() != 0)
        return;
    if (!m_reader.Aborted())
        RecoverLostFolders();
    m_reader.Tree().FreeLostFolders();
}

// The whole walk reads its clusters into one buffer of a cluster: before a
// folder met in a cluster is walked, that cluster's entries are left, and
// the cluster is read into the buffer again afterwards, so a deep tree holds
// one cluster at a time (each folder walked costs at most one more read of
// its parent's). A read fills every byte of the buffer (zeros where nothing
// could be read), so it is neither cleared nor made again for each cluster:
// with clusters of up to 32 MiB that would be a fresh allocation and a
// clearing pass for every cluster of every folder.
void ExFatDirectoryWalk::WalkClusters(const std::vector<quint32> &clusters, qint64 parentId, bool deleted,
                                      bool root)
{
    const EXFATBOOTINFO &boot = m_reader.Boot();
    const qsizetype clusterBytes = qsizetype(boot.ClusterBytes());
    for (quint32 cluster : clusters) {
        if (m_reader.Aborted())
            return;
        if (cluster < 2 || cluster >= boot.ClusterEnd())
            continue;
        quint32 at = 0;
        while (quint64(at) + 32 <= quint64(clusterBytes) && !m_reader.Aborted()) {
            if (m_cluster.size() != clusterBytes)
                m_cluster = QByteArray(clusterBytes, Qt::Uninitialized);
            m_reader.ReadCluster(cluster, 0, m_cluster.data(), boot.SectorsPerCluster);
            const QByteArrayView data(m_cluster);
            PendingFolder folder;
            while (quint64(at) + 32 <= quint64(data.size()) && !m_reader.Aborted() && !folder.Entered)
                at = WalkCluster(data, at, parentId, deleted, root, &folder);
            if (!folder.Entered)
                break;
            WalkClusters(FolderClusters(folder.Set), folder.Set.Record.Id, false, false);
            m_reader.Tree().PopFolderPath();
        }
        emit m_reader.StepProgressBar();
    }
}

// Takes what lies at offset at; returns where the scan goes on. A live
// folder to walk is handed back in folder (on the path already).
quint32 ExFatDirectoryWalk::WalkCluster(QByteArrayView data, quint32 at, qint64 parentId, bool deleted, bool root,
                                        PendingFolder *folder)
{
    const quint8 type = quint8(data[at]);
    if (type == BitmapEntry || type == UpcaseEntry || type == LabelEntry)
        return at + 32;
    ExFatEntrySet set;
    if (!ExFatEntrySet::Parse(data, at, &set))
        return at + 16;
    tagNTDIR &record = set.Record;
    record.Deleted = (set.Deleted || deleted) ? 1 : 0;
    record.ParentId = parentId;
    record.Id = m_reader.TakeEntryId();
    if (!root && set.EmptyNameLength)
        return set.StreamOffset + 16;
    if (!root && !set.HasName())
        return set.End + 16;
    QString name = set.Name;
    if (record.Flags & FolderAttribute) {
        record.Flags = EntryFlags::Folder;
        if (m_reader.Tree().EnterFolder(record, name, MaxDepth)) {
            folder->Set = set;
            folder->Entered = true;
        }
    } else {
        record.Flags = EntryFlags::File;
        if (m_reader.Wanted().IsWantedFile(name)) {
            BoundSize(&record);
            m_reader.Tree().AddWantedFile(record, name, false);
        }
    }
    return qMax(set.End, at + 16);
}

// A size as stored may be anything: a file holds at most the clusters from
// its first one to the end of the heap, and a live file that follows its FAT
// chain no more than the chain covers. A file cut so is marked damaged. The
// chains followed for it cost at most a few passes over the table in all;
// past that, files keep the first bound only.
void ExFatDirectoryWalk::BoundSize(tagNTDIR *record)
{
    if (record->Size == 0)
        return;
    const EXFATBOOTINFO &boot = m_reader.Boot();
    const quint64 clusterBytes = boot.ClusterBytes();
    const quint64 first = record->Location;
    const quint64 room = first >= 2 && first < boot.ClusterEnd() ? (boot.ClusterEnd() - first) * clusterBytes : 0;
    if (record->Size > room) {
        record->Size = room;
        record->Damaged = 1;
    }
    if (record->Deleted || record->AllocationFlag == 0 || m_reader.Mode() == FatMode::None || m_chainBudget == 0
        || record->Size == 0)
        return;
    const quint64 need = record->Size / clusterBytes + (record->Size % clusterBytes ? 1 : 0);
    const std::vector<quint32> chain = m_reader.GetFatChain(quint32(first), need);
    m_chainBudget -= qMin<quint64>(m_chainBudget, chain.size());
    if (chain.size() < need) {
        record->Size = quint64(chain.size()) * clusterBytes;
        record->Damaged = 1;
    }
}

// A live folder's clusters: its chain, or for a contiguous folder the
// clusters its length covers.
std::vector<quint32> ExFatDirectoryWalk::FolderClusters(const ExFatEntrySet &set) const
{
    const quint32 first = quint32(set.Record.Location);
    if (set.Record.AllocationFlag != 0)
        return m_reader.GetFatChain(first);
    const quint64 bytes = qMax<quint64>(1, qMin(set.DataLength, MaxFolderBytes));
    return m_reader.GetClusterList(first, bytes, true);
}

// Each lost folder is read from its first cluster, everything in it deleted.
void ExFatDirectoryWalk::RecoverLostFolders()
{
    m_reader.Tree().WalkLostFolders([this](const tagNTDIR &folder) {
        WalkClusters({quint32(folder.Location)}, folder.Id, true, false);
    });
}
