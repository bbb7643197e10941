#include "fs/fat/FatDirectoryWalk.h"

#include "fs/common/FsEntrySink.h"
#include "fs/fat/CDosPartition.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr quint8 AttrFolder = 0x10;
constexpr quint8 AttrArchive = 0x20;
// The clusters after a folder chain's last one looked at for its
// continuation, where the table does not give the link.
constexpr quint64 GuessReach = 4096;
// The clusters looked at so in one walk, whatever the volume holds.
constexpr quint64 GuessBudget = 16 * GuessReach;

} // namespace

FatDirectoryWalk::FatDirectoryWalk(CDosPartition &reader)
    : m_reader(reader)
    , m_parser(reader.EntryParser())
{
}

bool FatDirectoryWalk::DirData::UnreadAt(qsizetype off) const
{
    for (const auto &r : Unread)
        if (r.first < off + 32 && off < r.second)
            return true;
    return false;
}

// length bytes of the volume at offset, through the robust read: zeros where
// sectors could not be read, and which stretches those are. (The walk runs on
// volumes whose boot sector was taken, never on a sector sweep's geometry.)
FatDirectoryWalk::DirData FatDirectoryWalk::ReadDirBytes(quint64 offset, quint64 length) const
{
    DirData dir;
    dir.Bytes = QByteArray(qsizetype(length), '\0');
    const quint64 size = quint64(dir.Bytes.size());
    const VolumeIo::Outcome out =
        m_reader.Io().Read(offset, dir.Bytes.data(), size_t(size), [&dir, offset, size](quint64 at, quint64 n) {
            if (at + n <= offset)
                return;
            const qsizetype from = qsizetype(at > offset ? at - offset : 0);
            const qsizetype to = qsizetype(qMin<quint64>(at + n - offset, size));
            if (to <= from)
                return;
            // The read tells sector by sector: neighbours make one stretch.
            if (!dir.Unread.empty() && dir.Unread.back().second == from)
                dir.Unread.back().second = to;
            else
                dir.Unread.emplace_back(from, to);
        });
    dir.Stopped = out.Stopped;
    // What lies past the end of a copy shorter than its file system is not
    // there to read (the fixed root of a FAT12/16 copy may run past it).
    const quint64 volume = m_reader.Io().VolumeBytes();
    if (m_reader.Boot().CopyEndsEarly() && offset + size > volume) {
        const qsizetype from = qsizetype(offset < volume ? volume - offset : 0);
        if (!dir.Unread.empty() && dir.Unread.back().second >= from)
            dir.Unread.back().second = qsizetype(size);
        else
            dir.Unread.emplace_back(from, qsizetype(size));
    }
    return dir;
}

FatDirectoryWalk::DirData FatDirectoryWalk::ReadDirCluster(quint32 cluster) const
{
    return ReadDirBytes(m_reader.ClusterOffset(cluster), m_reader.Boot().ClusterBytes());
}

void FatDirectoryWalk::WalkVolume()
{
    m_nextId = m_reader.NextEntryId();
    m_reader.PrepareClusterMap();
    m_chainBudget = ChainPasses * (m_reader.ClusterCount() + 1);
    m_liveHeads.clear();
    m_deletedRuns.clear();
    m_liveClusters.Release();
    m_linkTargets.Release();
    m_linkTargetsMade = false;
    m_guessed.Release();
    m_guessBudget = GuessBudget;
    if (m_reader.Mode() != FatMode::None)
        m_liveClusters.Reset(m_reader.ClusterCount());
    const FATBOOTINFO &boot = m_reader.Boot();
    if (boot.Kind == FatKind::Fat32 && PastCopyEnd(boot.RootCluster)) {
        // The copy ends before the root folder begins.
        MarkFolderDamaged(m_reader.RootId());
    } else if (boot.Kind == FatKind::Fat32) {
        quint32 root = boot.RootCluster;
        if (root < 2 || root > boot.DataClusters() + 2)
            root = 2;
        m_liveHeads.push_back(root);
        WalkFat32Root(root);
    } else {
        WalkFixedRoot();
    }
    if (!m_reader.Aborted())
        RecoverLostFolders();
    m_reader.Tree().FreeLostFolders();
    if (!m_reader.Aborted())
        MarkBentDeletedRuns();
    KeepUnlistedClusters();
    std::vector<quint32>().swap(m_liveHeads);
    std::vector<DeletedRun>().swap(m_deletedRuns);
    m_liveClusters.Release();
    m_linkTargets.Release();
    m_guessed.Release();
    m_reader.SetNextEntryId(m_nextId);
}

// A deleted file's run is a guess: its first cluster, then the clusters the
// table shows free (and no other listed deleted file begins at). Leaping over
// a live file's or folder's clusters is the guess working as meant. A leap
// over a cluster both copies mark in use but that no chain of a listed live
// entry leads to (nor a live file's run the walk gave it) is not: the table
// was bent there (a free cluster of the file's own marked in use by damage)
// or holds a chain no entry owns, and the bytes past it are other clusters
// than the file's. The file is marked as one whose clusters were guessed
// (a deleted file may still come back whole: it is not said cut). Judged once every entry is
// listed, on the run the read takes; costs a pass over the table and over
// the runs' spans, within a budget of a few passes.
void FatDirectoryWalk::MarkBentDeletedRuns()
{
    FsEntrySink *sink = m_reader.Sink();
    if (!sink || m_deletedRuns.empty() || m_reader.Mode() == FatMode::None)
        return;
    const FatTable &table = m_reader.Table();
    ClusterBits reached;
    if (!table.ReachFrom(m_liveHeads, &reached))
        return;
    quint64 budget = ChainPasses * (m_reader.ClusterCount() + 1);
    for (const DeletedRun &d : m_deletedRuns) {
        if (m_reader.Aborted())
            return;
        const std::vector<quint32> run = table.GetClusterList(d.First, d.Size, true);
        if (run.empty() || quint64(run.back() - run.front()) + 1 > budget)
            return;
        budget -= quint64(run.back() - run.front()) + 1;
        bool bent = false;
        for (size_t i = 1; i < run.size() && !bent; ++i)
            for (quint64 c = quint64(run[i - 1]) + 1; c < run[i] && !bent; ++c)
                bent = table.InUse(quint32(c)) && !reached.Test(c) && !m_liveClusters.Test(c);
        if (bent)
            sink->MarkClustersGuessed(d.Id);
    }
}

// Where a folder could not be read whole, the files its lost entries named
// lie in clusters the table marks in use that no chain of a live entry met
// leads to (nor a live file's run the walk gave it): those are kept for the
// search by content. A pass over the table, and only then.
void FatDirectoryWalk::KeepUnlistedClusters()
{
    UnlistedClusters &unlisted = m_reader.Unlisted();
    if (!unlisted.FoldersNotWhole() || m_reader.Aborted())
        return;
    if (m_reader.Mode() == FatMode::None) {
        unlisted.KeepNone(); // no cluster is in use to the sweep
        return;
    }
    const FatTable &table = m_reader.Table();
    ClusterBits bits;
    if (!table.ReachFrom(m_liveHeads, &bits))
        return;
    for (quint64 c = 0; c < bits.Size(); ++c) {
        if (c >= 2 && !bits.Test(c) && !m_liveClusters.Test(c) && table.InUse(quint32(c)))
            bits.Set(c);
        else
            bits.Clear(c);
    }
    unlisted.Keep(std::move(bits), {}, 0, [this] { return m_reader.Aborted(); });
}

void FatDirectoryWalk::Take(tagNTDIR &record, QString &name, bool stepProgress)
{
    // An entry with neither bit is a folder when its data starts with the dot
    // and dot-dot entries of a folder (an empty file has no data; a file's
    // bytes may well start with a dot).
    if (!(record.Flags & (AttrFolder | AttrArchive)) && record.Location >= 2) {
        std::vector<unsigned char> first(qMax<quint32>(m_reader.Boot().BytesPerSector, 64), 0);
        m_reader.ReadCluster(record.Location, 0, first.data(), 1);
        static const char dot[] = ".          ";
        static const char dotDot[] = "..         ";
        if (record.Flags == 0 && std::memcmp(first.data(), dot, 11) == 0
            && std::memcmp(first.data() + 32, dotDot, 11) == 0)
            record.Flags = AttrFolder;
    }
    record.Flags = (record.Flags & AttrFolder) ? EntryFlags::Folder : EntryFlags::File;
    if (!record.Deleted && record.Location >= 2 && record.Location < m_reader.ClusterCount())
        m_liveHeads.push_back(quint32(record.Location));
    if (record.IsFolder()) {
        MeetFolder(record, name);
    } else if (m_reader.Wanted().IsWantedFile(name)) {
        BoundSize(record);
        m_reader.Tree().AddWantedFile(record, name, stepProgress);
        if (record.Deleted && !record.Damaged && record.Size != 0 && record.Location >= 2)
            m_deletedRuns.push_back({record.Id, quint32(record.Location), record.Size});
    }
}

// A file's size as its entry states it, bounded by what the volume holds:
// never more than the bytes from its first cluster to the end of the data
// area (or of a copy that ends inside a cluster), and for a live file no
// more than its chain covers, or what the chain's continuation past a break
// covers (FatTable::LiveFileClusters), or, where the chain leaves a copy
// shorter than its file system, what the copy holds of it. A
// file cut, or whose chain is shorter than its size, is marked damaged; so is
// a live file whose chain the two FAT copies give differently, a deleted
// file whose first cluster a live file took, and a live file whose chain
// goes on past its size. A live file whose chain breaks off at an entry no
// copy gave and is taken on to its size, and a deleted file whose run
// reaches over a cluster only one copy marks in use or whose entry no copy
// gave, are marked as files whose clusters were guessed: they may come back
// whole. A live file's clusters are claimed, so that deleted files leap over
// them.
// Following the chains costs at most a few passes over the table in all: a
// hostile volume whose entries share one long chain stops being checked
// there, and its files keep the first bound only.
void FatDirectoryWalk::BoundSize(tagNTDIR &record)
{
    if (record.Size == 0) {
        // An empty file holds no cluster; a live one whose first cluster
        // links on to a second lost its size.
        quint32 next = 0;
        if (!record.Deleted && m_reader.Mode() != FatMode::None && record.Location >= 2
            && record.Location < m_reader.ClusterCount() && m_reader.Table().InUse(quint32(record.Location))
            && m_reader.Table().Next(quint32(record.Location), &next) && next >= 2 && next < m_reader.ClusterCount())
            record.Damaged = 1;
        return;
    }
    const quint64 end = m_reader.ClusterCount();
    const quint64 first = record.Location;
    const FatTable &table = m_reader.Table();
    const quint64 room = m_reader.Boot().ClusterBytes() != 0 ? table.BytesFrom(first) : 0;
    if (record.Size > room) {
        record.Size = room;
        record.Damaged = 1;
    }
    // A run over clusters the table cannot vouch for is a guess, not a cut:
    // the file may well come back whole.
    if (record.Deleted && record.Size != 0 && record.Damaged == DamageMarks::None
        && table.RunCrossesUnsureCluster(quint32(first), record.Size))
        record.Damaged = DamageMarks::ClustersGuessed;
    // A deleted file whose first cluster the table gives to a live file lost
    // its start to it: what its run goes on over is a guess, and which free
    // clusters the guess takes depends on the other deleted entries listed
    // (their first clusters are leapt over), so one damaged entry elsewhere
    // reads it differently.
    quint32 firstValue = 0;
    if (record.Deleted && record.Size != 0 && table.Next(quint32(first), &firstValue) && firstValue != 0
        && firstValue != (m_reader.Boot().BadCluster() & 0x0FFFFFFF))
        record.Damaged = 1;
    if (record.Deleted || m_reader.Mode() == FatMode::None || m_chainBudget == 0 || record.Size == 0)
        return;
    bool chainShort = false;
    bool copiesDiffer = false;
    const std::vector<quint32> clusters = table.LiveFileClusters(quint32(first), record.Size, &chainShort, &copiesDiffer);
    m_chainBudget -= qMin<quint64>(m_chainBudget, clusters.size());
    table.ClaimLiveClusters(clusters);
    for (quint32 c : clusters)
        m_liveClusters.Set(c);
    if (copiesDiffer || (chainShort && !GoesOnPastUnknownEntry(clusters, record.Size)))
        record.Damaged = DamageMarks::Doubted;
    else if (chainShort && record.Damaged == DamageMarks::None)
        record.Damaged = DamageMarks::ClustersGuessed;
    // A chain that links on past the clusters the size needs: the size, or
    // the first cluster, is not the file's own. (Where the copies differ,
    // the chain taken may be the other copy's, which the table judged.)
    quint32 next = 0;
    if (!chainShort && !clusters.empty() && !table.HoldsBothCopies() && table.Next(clusters.back(), &next)
        && next >= 2 && next < end)
        record.Damaged = 1;
    // A chain that leaves the copy keeps what the copy holds of the file.
    const quint64 held = table.BytesOf(clusters);
    if (record.Size > held) {
        record.Size = held;
        record.Damaged = DamageMarks::Doubted;
    }
}

void FatDirectoryWalk::MeetFolder(tagNTDIR &record, const QString &name)
{
    if (!m_reader.Tree().EnterFolder(record, name, MaxDepth))
        return;
    if (PastCopyEnd(record.Location))
        MarkFolderDamaged(record.Id); // its listing lies past the end of the copy
    else
        WalkFolder(record.Id, quint32(record.Location), false);
    m_reader.Tree().PopFolderPath();
}

// Every cluster of the root's chain is read, up to an entry whose first byte
// is 0 or the chain's end: a cluster may hold no entry that counts (a label
// and the first part of a long name, deleted entries), and the root goes on
// after it, and after a cluster that could not be read.
void FatDirectoryWalk::WalkFat32Root(quint32 root)
{
    m_reader.Tree().MarkWalked(root);
    std::vector<quint32> chain = m_reader.GetFatChain(root);
    QByteArray previous;
    DirWalk walk;
    bool ended = false;
    for (size_t i = 0; i < chain.size() && !ended && !m_reader.Aborted(); ++i) {
        const DirData dir = ReadDirCluster(chain[i]);
        if (dir.Stopped)
            return;
        ended = !WalkRootCluster(dir, root, previous, walk);
        if (ended && !dir.Bytes.startsWith('.') && ListingGoesOn(chain, i, root)) {
            ended = false;
            walk.NotWhole = true;
        }
        if (ended)
            break;
        if (i + 1 == chain.size() && GoOnThroughUnknownEntry(&chain))
            walk.NotWhole = true;
        emit m_reader.StepProgressBar();
        KeepLongNameTail(&previous, dir.Bytes);
    }
    if (!m_reader.Aborted() && (walk.NotWhole || (!ended && ChainCut(chain))))
        MarkFolderDamaged(m_reader.RootId());
}

// One cluster of the FAT32 root; false where the root ends in it.
bool FatDirectoryWalk::WalkRootCluster(const DirData &dir, quint32 root, QByteArrayView previous, DirWalk &walk)
{
    const QByteArray &data = dir.Bytes;
    if (data.isEmpty() || (data[0] == '.' && !dir.UnreadAt(0)))
        return false;
    const quint64 limit = m_reader.Boot().DataClusters() + 2;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    qsizetype borneOutAt = -1;
    for (qsizetype off = 0; off + 32 <= data.size(); off += 32) {
        if (dir.UnreadAt(off)) {
            walk.NotWhole = true;
            continue;
        }
        if (bytes[off] == 0) {
            if (!EndMarkIsDamage(data, off, root, &borneOutAt))
                return false;
            continue;
        }
        quint32 probed = 0;
        const int check = m_parser.CheckDirEntry(bytes + off, limit, &probed, true);
        if (check == FatDirEntryParser::Reject)
            continue;
        tagNTDIR record;
        record.ParentId = m_reader.RootId();
        QString name;
        if (!m_parser.ParseDirEntry(data, quint32(off), &record, &name, previous, 0, &m_nextId))
            continue;
        if (check == FatDirEntryParser::Doubt && !BorneOut(record))
            continue;
        if ((record.Flags & AttrFolder) && probed > 2)
            record.Location = probed;
        Take(record, name, false);
    }
    return true;
}

// The fixed root of FAT12/16, read as one region; sectors of it that cannot
// be read end nothing.
void FatDirectoryWalk::WalkFixedRoot()
{
    const FATBOOTINFO &boot = m_reader.Boot();
    const quint64 first = quint64(boot.ReservedSectors) + quint64(boot.NumFats) * boot.FatSize;
    const DirData dir = ReadDirBytes(first * boot.BytesPerSector, quint64(boot.RootDirSectors) * boot.BytesPerSector);
    if (dir.Stopped)
        return;
    const QByteArray &data = dir.Bytes;
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    const quint64 limit = boot.DataClusters() + 2;
    qsizetype borneOutAt = -1;
    bool notWhole = false;
    for (qsizetype off = 0; off + 32 <= data.size() && !m_reader.Aborted(); off += 32) {
        if (dir.UnreadAt(off)) {
            notWhole = true;
            continue;
        }
        if (p[off] == 0) {
            if (!EndMarkIsDamage(data, off, 0, &borneOutAt))
                break;
            continue;
        }
        const int check = m_parser.CheckDirEntry(p + off, limit, nullptr, true);
        if (check != FatDirEntryParser::Accept && check != FatDirEntryParser::Doubt)
            continue;
        tagNTDIR record;
        record.ParentId = m_reader.RootId();
        QString name;
        if (!m_parser.ParseDirEntry(data, quint32(off), &record, &name, {}, 0, &m_nextId))
            continue;
        if (check == FatDirEntryParser::Doubt && !BorneOut(record))
            continue;
        Take(record, name, true);
    }
    // A copy that ends inside the root's fixed area holds only part of its
    // listing, whatever end mark lies before the cut.
    const bool cut = boot.CopyEndsEarly()
                     && (first + boot.RootDirSectors) * boot.BytesPerSector > m_reader.Io().VolumeBytes();
    if ((notWhole || cut) && !m_reader.Aborted())
        MarkFolderDamaged(m_reader.RootId());
}

// A live root entry whose date is no date, or which has neither the folder
// nor the archive bit (read-only, hidden and system files without it), or a
// live folder whose first sector does not begin with its dot entries, is
// kept when the volume bears it out: a folder where a dot entry is left or
// the FAT bears out its chain (FolderVouched); a file where its chain in the
// FAT holds just the clusters its size needs and ends there, or goes on past
// the end of a copy shorter than its file system. Without a usable FAT no
// file is borne out. The chains followed count against the walk's budget.
bool FatDirectoryWalk::BorneOut(const tagNTDIR &record)
{
    if (record.Flags & AttrFolder) {
        const quint32 first = record.Location < m_reader.ClusterCount() ? quint32(record.Location) : 0;
        return first >= 2 && FolderVouched(ReadDirCluster(first), first);
    }
    // An empty file holds no cluster, so the FAT has nothing to gainsay.
    if (record.Size == 0 && record.Location == 0)
        return true;
    const FATBOOTINFO &boot = m_reader.Boot();
    const FatTable &table = m_reader.Table();
    const quint64 clusterBytes = boot.ClusterBytes();
    const quint64 end = m_reader.ClusterCount();
    if (m_reader.Mode() == FatMode::None || clusterBytes == 0)
        return false;
    const quint64 need = qMax<quint64>(1, record.Size / clusterBytes + (record.Size % clusterBytes ? 1 : 0));
    if (need > m_chainBudget || need >= qMax<quint64>(end, boot.CopyEndsEarly() ? boot.FileSystemClusters() + 2 : 0))
        return false;
    m_chainBudget -= need;
    quint32 cluster = quint32(record.Location);
    for (quint64 k = 0;; ++k) {
        // A chain that goes on past the end of a copy shorter than its file
        // system is borne out as far as the copy holds it.
        if (k > 0 && table.LeavesCopy(cluster))
            return true;
        quint32 next = 0;
        if (cluster < 2 || (cluster >= end && cluster != table.EndCluster()) || !table.Next(cluster, &next))
            return false;
        if (k + 1 == need)
            return next >= boot.EndOfChain();
        cluster = next;
    }
}

// An entry whose first byte is 0 ends a live folder, unless the rest of that
// entry, or a later entry of the same cluster (or fixed root), is one the
// volume bears out: a live
// file whose chain holds just the clusters its size needs and ends there, or
// a folder whose first entries are the dot entries of itself and of this
// folder. Then the 0 is damage to one entry, and the walk goes on. Formatters
// leave stale entries past a real end; the FAT bears none of them out.
// folder is the folder's first cluster (0 for a FAT12/16 root); borneOutAt
// keeps the offset of the last entry found so, so each entry is judged once.
bool FatDirectoryWalk::EndMarkIsDamage(QByteArrayView data, qsizetype off, quint32 folder, qsizetype *borneOutAt)
{
    if (off < *borneOutAt)
        return true;
    // The end mark's own entry counts too: nothing writes a 0 over the first
    // letter of an entry in use (deletion writes 0xE5), so a 0 in front of
    // fields the volume bears out is damage to that one byte.
    unsigned char own[32];
    std::memcpy(own, data.data() + off, sizeof own);
    own[0] = '_';
    const qsizetype at = BorneOutEntry(data, off, folder, own);
    if (at < 0)
        return false;
    *borneOutAt = at;
    return true;
}

// An end mark in a cluster of a live folder's chain that is not its last:
// a folder grows by a cluster only once the clusters before are full, so
// where a later cluster of the chain holds an entry the volume bears out
// (as EndMarkIsDamage judges them), the mark, and what follows it in its
// cluster, are damage, and the listing goes on.
bool FatDirectoryWalk::ListingGoesOn(const std::vector<quint32> &chain, size_t at, quint32 folder)
{
    for (size_t i = at + 1; i < chain.size() && !m_reader.Aborted(); ++i) {
        if (chain[i] < 2)
            return false;
        const DirData dir = ReadDirCluster(chain[i]);
        if (dir.Stopped)
            return false;
        if (BorneOutEntry(dir.Bytes, 0, folder, nullptr) >= 0)
            return true;
    }
    return false;
}

// The offset of the first entry of data from `from` on that the volume
// bears out: a live file whose chain holds just the clusters its size needs
// and ends there, or a folder whose first entries are the dot entries of
// itself and of folder; -1 where none is. own, where given, stands for the
// entry at from.
qsizetype FatDirectoryWalk::BorneOutEntry(QByteArrayView data, qsizetype from, quint32 folder,
                                          const unsigned char *own)
{
    const FATBOOTINFO &boot = m_reader.Boot();
    const quint64 limit = boot.DataClusters() + 2;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    for (qsizetype at = from; at + 32 <= data.size() && !m_reader.Aborted(); at += 32) {
        const unsigned char *e = at == from && own ? own : p + at;
        if (e[0] == 0 || e[0] == 0xE5 || e[0] == '.' || e[11] == 0x0F || (e[11] & 0x08))
            continue;
        if (m_parser.CheckDirEntry(e, limit, nullptr, true) != FatDirEntryParser::Accept)
            continue;
        tagNTDIR record;
        record.Flags = e[11];
        record.Location = FatDirEntryParser::FirstCluster(e, boot.Kind);
        record.Size = quint32(e[28]) | (quint32(e[29]) << 8) | (quint32(e[30]) << 16) | (quint32(e[31]) << 24);
        if (record.Location < 2 || record.Location >= m_reader.ClusterCount())
            continue;
        const bool borneOut = (record.Flags & AttrFolder) ? FolderOf(quint32(record.Location), folder)
                                                         : record.Size != 0 && BorneOut(record);
        if (borneOut)
            return at;
    }
    return -1;
}

// The folder at cluster starts with its own dot entry and one for parent
// (a root parent may be written as 0 or as the FAT32 root's cluster).
bool FatDirectoryWalk::FolderOf(quint32 cluster, quint32 parent) const
{
    std::vector<unsigned char> sector(qMax<quint32>(m_reader.Boot().BytesPerSector, 64), 0);
    m_reader.ReadCluster(cluster, 0, sector.data(), 1);
    const unsigned char *p = sector.data();
    static const char dot[] = ".          ";
    static const char dotDot[] = "..         ";
    if (std::memcmp(p, dot, 11) != 0 || std::memcmp(p + 32, dotDot, 11) != 0)
        return false;
    const FatKind kind = m_reader.Boot().Kind;
    const quint32 self = FatDirEntryParser::FirstCluster(p, kind);
    const quint32 up = FatDirEntryParser::FirstCluster(p + 32, kind);
    const bool rootParent = parent == 0 || parent == m_reader.Boot().RootCluster;
    return self == cluster && (up == parent || (rootParent && (up == 0 || up == m_reader.Boot().RootCluster)));
}

// previous becomes the end of the folder's data up to and with data: the
// last two sectors' worth, where a long name that ends in the next cluster
// may begin (with clusters of one sector, in the two clusters before it).
void FatDirectoryWalk::KeepLongNameTail(QByteArray *previous, const QByteArray &data) const
{
    const qsizetype keep = 2 * qsizetype(m_reader.Boot().BytesPerSector);
    if (data.size() >= keep) {
        *previous = data.right(keep);
        return;
    }
    *previous = (previous->right(keep - data.size()) + data);
}

// A folder's clusters: its whole chain when live, its first cluster alone
// when deleted (its chain is gone). A live folder whose dot entries do not
// match is walked in doubt where it is vouched for (FolderVouched). A cluster
// that cannot be read ends nothing; the folder is then marked damaged, as is
// a live folder whose entries run to the end of a chain the FAT cuts short.
void FatDirectoryWalk::WalkFolder(qint64 folderId, quint32 first, bool deleted)
{
    std::vector<quint32> clusters = deleted ? std::vector<quint32>{first} : m_reader.GetFatChain(first);
    tagNTDIR templ;
    templ.Deleted = deleted ? 1 : 0;
    templ.ParentId = folderId;
    DirWalk walk;
    walk.LiveFolder = deleted ? 0 : first;
    QByteArray previous;
    bool ended = false;
    for (size_t i = 0; i < clusters.size() && !ended && !m_reader.Aborted(); ++i) {
        if (clusters[i] < 2)
            return;
        const DirData dir = ReadDirCluster(clusters[i]);
        if (dir.Stopped)
            return;
        const QByteArray &data = dir.Bytes;
        if (i == 0 && !deleted) {
            walk.Doubt = !DotEntriesMatch(dir, first);
            if (walk.Doubt && !FolderVouched(dir, first))
                return;
        } else if (i == 0 && data.size() > 32 && data[0] != '.' && data[32] != '.') {
            return;
        }
        ended = !WalkDirBuffer(dir, 0, templ, previous, clusters[i], walk);
        // Past a damaged end, what the rest holds is checked entry by entry.
        if (ended && !deleted && ListingGoesOn(clusters, i, first)) {
            ended = false;
            walk.Doubt = true;
            walk.NotWhole = true;
        }
        if (!ended && !deleted && i + 1 == clusters.size() && GoOnThroughUnknownEntry(&clusters))
            walk.NotWhole = true;
        KeepLongNameTail(&previous, data);
    }
    if (!m_reader.Aborted() && (walk.NotWhole || (!ended && !deleted && ChainCut(clusters))))
        MarkFolderDamaged(folderId);
}

bool FatDirectoryWalk::WalkDirBuffer(const DirData &dir, qsizetype from, const tagNTDIR &templ,
                                     QByteArrayView previous, quint32 cluster, DirWalk &walk)
{
    const QByteArrayView data = QByteArrayView(dir.Bytes).sliced(qMin(from, dir.Bytes.size()));
    if (data.isEmpty() || m_reader.Aborted())
        return true;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    qsizetype borneOutAt = -1;
    for (qsizetype off = 0; off + 32 <= data.size(); off += 32) {
        if (m_reader.Aborted())
            return true;
        if (dir.UnreadAt(from + off)) {
            walk.NotWhole = true;
            continue;
        }
        if (p[off] == 0) {
            // A live folder begins with its two dot entries: a 0 there is
            // damage to one of them, never the folder's end.
            if (walk.LiveFolder >= 2 && cluster == walk.LiveFolder && from + off < 64)
                continue;
            if (walk.LiveFolder < 2 || !EndMarkIsDamage(data, off, walk.LiveFolder, &borneOutAt))
                return false;
            continue;
        }
        tagNTDIR record = templ;
        QString name;
        const bool parsed = walk.Doubt
            ? ParseDoubted(data, off, previous, cluster, walk.LiveFolder, &record, &name)
            : m_parser.ParseDirEntry(data, quint32(off), &record, &name, previous, cluster, &m_nextId);
        if (parsed)
            Take(record, name, true);
    }
    return true;
}

// An entry of a live folder in doubt is taken as a live root's are: where it
// passes the plausibility test, and, if that doubts it, where the volume
// bears it out. Besides, a live file is taken only where the FAT bears out
// its chain (any without a usable FAT), and a live subfolder only where its
// dot entries name it and this folder: bytes that are not a folder's show no
// file or folder that the volume does not hold.
bool FatDirectoryWalk::ParseDoubted(QByteArrayView data, qsizetype off, QByteArrayView previous, quint32 cluster,
                                    quint32 folder, tagNTDIR *record, QString *name)
{
    const auto *e = reinterpret_cast<const unsigned char *>(data.data()) + off;
    if (e[0] == '.')
        return false;
    quint32 probed = 0;
    const int check = m_parser.CheckDirEntry(e, m_reader.Boot().DataClusters() + 2, &probed, true);
    if (check != FatDirEntryParser::Accept && check != FatDirEntryParser::Doubt)
        return false;
    if (!m_parser.ParseDirEntry(data, quint32(off), record, name, previous, cluster, &m_nextId))
        return false;
    if ((record->Flags & AttrFolder) && probed > 2)
        record->Location = probed;
    if (record->Deleted)
        return true;
    if (record->Flags & AttrFolder)
        return record->Location < m_reader.ClusterCount() && FolderOf(quint32(record->Location), folder);
    if (m_reader.Mode() == FatMode::None)
        return check == FatDirEntryParser::Accept;
    return BorneOut(*record);
}

// The folder's first cluster begins with its dot entries: "." naming the
// folder itself, then "..", both folders.
bool FatDirectoryWalk::DotEntriesMatch(const DirData &dir, quint32 first) const
{
    if (dir.Bytes.size() < 64 || dir.UnreadAt(0) || dir.UnreadAt(32))
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(dir.Bytes.constData());
    static const char dot[] = ".          ";
    static const char dotDot[] = "..         ";
    return std::memcmp(p, dot, 11) == 0 && std::memcmp(p + 32, dotDot, 11) == 0 && (p[11] & AttrFolder)
           && (p[43] & AttrFolder) && FatDirEntryParser::FirstCluster(p, m_reader.Boot().Kind) == first;
}

// A live folder whose dot entries do not match is still taken for one where
// a dot entry is left in place, where they could not be read (nothing says
// otherwise; what cannot be read is told), or where the FAT bears out its
// chain.
bool FatDirectoryWalk::FolderVouched(const DirData &dir, quint32 first)
{
    const QByteArray &data = dir.Bytes;
    if (data.size() < 64)
        return false;
    const bool dotLeft = (data[0] == '.' && !dir.UnreadAt(0)) || (data[32] == '.' && !dir.UnreadAt(32));
    return dotLeft || dir.UnreadAt(0) || dir.UnreadAt(32) || FolderChainBorneOut(first);
}

// The FAT bears out a folder at first: its chain ends with an end mark within
// the clusters a folder can have (65536 entries), every link in the volume.
// The links followed count against the walk's budget.
bool FatDirectoryWalk::FolderChainBorneOut(quint32 first)
{
    const quint64 clusterBytes = m_reader.Boot().ClusterBytes();
    if (m_reader.Mode() == FatMode::None || clusterBytes == 0)
        return false;
    const quint64 most = qMax<quint64>(1, (quint64(65536) * 32 + clusterBytes - 1) / clusterBytes);
    quint32 cluster = first;
    for (quint64 k = 0; k < most && m_chainBudget > 0; ++k) {
        --m_chainBudget;
        quint32 next = 0;
        if (cluster < 2 || cluster >= m_reader.ClusterCount() || !m_reader.Table().Next(cluster, &next))
            return false;
        if (next >= m_reader.Boot().EndOfChain())
            return true;
        cluster = next;
    }
    return false;
}

// Where the entry of a live folder chain's last cluster is one no copy of the
// table gave, the cluster that goes on from it (GuessFolderCluster) and the
// chain from there are put after it; true when that was done, a guess.
bool FatDirectoryWalk::GoOnThroughUnknownEntry(std::vector<quint32> *chain)
{
    const FatTable &table = m_reader.Table();
    const quint64 clusterBytes = m_reader.Boot().ClusterBytes();
    if (chain->empty() || !table.HasHoles() || table.EntryKnown(chain->back()) || clusterBytes == 0)
        return false;
    // A folder holds 65536 entries at most.
    const quint64 most = qMax<quint64>(1, (quint64(65536) * 32 + clusterBytes - 1) / clusterBytes);
    if (chain->size() >= most)
        return false;
    const quint32 next = GuessFolderCluster(*chain);
    if (next == 0)
        return false;
    std::vector<quint32> sorted(*chain);
    std::sort(sorted.begin(), sorted.end());
    for (quint32 c : m_reader.GetFatChain(next)) {
        if (chain->size() >= most || std::binary_search(sorted.begin(), sorted.end(), c))
            break;
        chain->push_back(c);
    }
    return true;
}

// The cluster a folder chain goes on at past its last cluster, whose entry
// no copy gave: the first of the clusters after it that no known entry links
// to (those have a cluster before them), that the table does not show free
// or bad, that no other folder took so, and that holds nothing but entries
// (HoldsOnlyEntries). 0 where none is. The clusters looked at count against
// the walk's budget.
quint32 FatDirectoryWalk::GuessFolderCluster(const std::vector<quint32> &chain)
{
    const FatTable &table = m_reader.Table();
    const quint64 end = m_reader.ClusterCount();
    if (!m_linkTargetsMade) {
        m_linkTargetsMade = true;
        if (!table.LinkTargets(&m_linkTargets))
            m_linkTargets.Release();
    }
    if (m_linkTargets.IsEmpty() || (m_guessed.IsEmpty() && !m_guessed.Reset(end)))
        return 0;
    std::vector<quint32> sorted(chain);
    std::sort(sorted.begin(), sorted.end());
    const quint64 last = chain.back();
    for (quint64 c = last + 1; c < end && c <= last + GuessReach && !m_reader.Aborted(); ++c) {
        if (m_linkTargets.Test(c) || m_guessed.Test(c) || std::binary_search(sorted.begin(), sorted.end(), quint32(c)))
            continue;
        if (table.EntryKnown(quint32(c)) && !table.InUse(quint32(c)))
            continue;
        if (m_guessBudget == 0)
            return 0;
        --m_guessBudget;
        if (HoldsOnlyEntries(quint32(c))) {
            m_guessed.Set(c);
            return quint32(c);
        }
    }
    return 0;
}

// The cluster reads whole and holds folder entries and nothing else: up to
// its first free entry, every entry is a deleted one, a long-name part or a
// live entry that passes every test (no dot entry: a folder's first cluster
// is its own), and one at least is live. Its first sector is looked at
// before the rest is read.
bool FatDirectoryWalk::HoldsOnlyEntries(quint32 cluster)
{
    const FATBOOTINFO &boot = m_reader.Boot();
    const quint64 limit = boot.DataClusters() + 2;
    auto check = [&](const unsigned char *p, qsizetype size, int *live) {
        for (qsizetype at = 0; at + 32 <= size; at += 32) {
            const unsigned char *e = p + at;
            if (e[0] == 0)
                return true;
            if (e[0] == 0xE5)
                continue;
            if ((e[11] & 0x3F) == 0x0F) {
                const quint8 order = e[0] & 0x3F;
                if (order == 0 || order > 20 || (e[0] & 0x80) != 0 || e[26] != 0 || e[27] != 0)
                    return false;
                continue;
            }
            if (e[0] == '.' || m_parser.CheckDirEntry(e, limit, nullptr, true) != FatDirEntryParser::Accept)
                return false;
            ++*live;
        }
        return true;
    };
    std::vector<unsigned char> sector(qMax<quint32>(boot.BytesPerSector, 64), 0);
    int live = 0;
    if (!m_reader.ReadCluster(cluster, 0, sector.data(), 1) || !check(sector.data(), qsizetype(sector.size()), &live))
        return false;
    const DirData dir = ReadDirCluster(cluster);
    if (dir.Stopped || !dir.Unread.empty())
        return false;
    live = 0;
    return check(reinterpret_cast<const unsigned char *>(dir.Bytes.constData()), dir.Bytes.size(), &live) && live > 0;
}

// A live file's clusters cover its size, and the table breaks off their
// chain first at an entry no copy gave: what follows is the walk's guess
// (FatTable::LiveFileClusters), not a chain known to be cut.
bool FatDirectoryWalk::GoesOnPastUnknownEntry(const std::vector<quint32> &clusters, quint64 size) const
{
    const FatTable &table = m_reader.Table();
    if (quint64(clusters.size()) * m_reader.Boot().ClusterBytes() < size)
        return false;
    for (size_t i = 0; i + 1 < clusters.size(); ++i) {
        quint32 next = 0;
        if (table.Next(clusters[i], &next) && next == clusters[i + 1])
            continue;
        return !table.EntryKnown(clusters[i]);
    }
    return false;
}

bool FatDirectoryWalk::PastCopyEnd(quint64 cluster) const
{
    return m_parser.PastCopyEnd(cluster);
}

// A live folder's chain that ends without an end mark: a link to a free or
// bad cluster, out of the volume or back into the chain.
bool FatDirectoryWalk::ChainCut(const std::vector<quint32> &chain) const
{
    quint32 next = 0;
    return m_reader.Mode() != FatMode::None && !chain.empty() && m_reader.Table().Next(chain.back(), &next)
           && next < m_reader.Boot().EndOfChain();
}

// The folder being walked (the root where none is on the path) could not be
// read whole: it goes into the model, with the folders above it, and its
// record is marked damaged.
void FatDirectoryWalk::MarkFolderDamaged(qint64 folderId)
{
    FsEntrySink *sink = m_reader.Sink();
    if (!sink)
        return;
    if (m_reader.Tree().EnsureRoot(true))
        emit m_reader.SetStatusMsg();
    m_reader.Tree().AddQueuedFolders();
    m_reader.MarkFolderNotWhole(folderId);
}

// A lost cluster whose first sector lost its dot entries: the first later
// sector whose first plausible entry is accepted is read from there on.
void FatDirectoryWalk::ScanLostFolderCluster(qint64 folderId, quint32 cluster, const DirData &dir)
{
    const FATBOOTINFO &boot = m_reader.Boot();
    const auto *p = reinterpret_cast<const unsigned char *>(dir.Bytes.constData());
    tagNTDIR templ;
    templ.Deleted = 1;
    templ.ParentId = folderId;
    DirWalk walk;
    // Its first sector could not be read: what it listed is lost.
    walk.NotWhole = dir.UnreadAt(0);
    const quint32 bps = boot.BytesPerSector;
    bool found = false;
    for (quint32 s = 1; s < boot.SectorsPerCluster && !found && !m_reader.Aborted(); ++s) {
        for (quint32 off = s * bps; off + 32 <= (s + 1) * bps; off += 32) {
            const int check = m_parser.CheckDirEntry(p + off, m_reader.ClusterCount(), nullptr);
            if (check == FatDirEntryParser::Skip)
                continue;
            if (check == FatDirEntryParser::Accept) {
                WalkDirBuffer(dir, qsizetype(s) * bps, templ, {}, cluster, walk);
                found = true;
            }
            break;
        }
    }
    if (walk.NotWhole && !m_reader.Aborted())
        MarkFolderDamaged(folderId);
}

void FatDirectoryWalk::RecoverLostFolders()
{
    m_reader.Tree().WalkLostFolders([this](const tagNTDIR &folder) {
        const quint32 first = quint32(folder.Location);
        const DirData dir = ReadDirCluster(first);
        if (dir.Stopped)
            return;
        if (dir.Bytes.size() > 32 && dir.Bytes[0] == '.' && dir.Bytes[32] == '.')
            WalkFolder(folder.Id, first, true);
        else
            ScanLostFolderCluster(folder.Id, first, dir);
    });
}
