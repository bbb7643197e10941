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

void ExFatDirectoryWalk::WalkClusters(const std::vector<quint32> &clusters, qint64 parentId, bool deleted,
                                      bool root)
{
    const EXFATBOOTINFO &boot = m_reader.Boot();
    QByteArray data(qsizetype(boot.ClusterBytes()), '\0');
    for (quint32 cluster : clusters) {
        if (m_reader.Aborted())
            return;
        if (cluster < 2 || cluster >= boot.ClusterEnd())
            continue;
        m_reader.ReadCluster(cluster, 0, data.data(), boot.SectorsPerCluster);
        quint32 at = 0;
        while (at + 32 <= quint32(data.size()) && !m_reader.Aborted())
            at = WalkCluster(data, at, parentId, deleted, root);
        emit m_reader.StepProgressBar();
    }
}

// Takes what lies at offset at; returns where the scan goes on.
quint32 ExFatDirectoryWalk::WalkCluster(QByteArrayView data, quint32 at, qint64 parentId, bool deleted, bool root)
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
        MeetFolder(set, record, name);
    } else {
        record.Flags = EntryFlags::File;
        if (m_reader.Wanted().IsWantedFile(name))
            m_reader.Tree().AddWantedFile(record, name, false);
    }
    return qMax(set.End, at + 16);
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

void ExFatDirectoryWalk::MeetFolder(const ExFatEntrySet &set, tagNTDIR &record, const QString &name)
{
    if (!m_reader.Tree().EnterFolder(record, name, MaxDepth))
        return;
    WalkClusters(FolderClusters(set), record.Id, false, false);
    m_reader.Tree().PopFolderPath();
}

// Each lost folder is read from its first cluster, everything in it deleted.
void ExFatDirectoryWalk::RecoverLostFolders()
{
    m_reader.Tree().WalkLostFolders([this](const tagNTDIR &folder) {
        WalkClusters({quint32(folder.Location)}, folder.Id, true, false);
    });
}
