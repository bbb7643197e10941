#include "fs/exfat/ExFatDirectoryWalk.h"

#include "device/ExFatTimeExtra.h"
#include "fs/common/ClusterBits.h"
#include "fs/common/DeletedFileClaims.h"
#include "fs/common/FsEntrySink.h"
#include "fs/exfat/CexFAT.h"

#include <cstring>

namespace {

constexpr quint8 BitmapEntry = 0x81;
constexpr quint8 UpcaseEntry = 0x82;
constexpr quint8 LabelEntry = 0x83;
constexpr quint8 FolderAttribute = 0x10;
constexpr quint8 NoFatChain = 0x02;

// A set that lies whole in data and whose checksum fails: its fields (the
// first cluster, the sizes) are not sure. A set that runs on past data is
// not judged.
bool SetChecksumFails(QByteArrayView data, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    if (at + 64 > data.size())
        return false;
    const qsizetype bytes = (qsizetype(p[at + 1]) + 1) * 32;
    return at + bytes <= data.size() && !ExFatEntrySet::ChecksumHolds(p, at, bytes);
}

quint32 U32At(const unsigned char *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint64 U64At(const unsigned char *p)
{
    return quint64(U32At(p)) | (quint64(U32At(p + 4)) << 32);
}

} // namespace

ExFatDirectoryWalk::ExFatDirectoryWalk(CexFAT &reader) : m_reader(reader)
{
}

void ExFatDirectoryWalk::WalkVolume()
{
    if (m_reader.Boot().PastCopyEnd(m_reader.Boot().RootCluster)) {
        // The copy ends before the root folder begins: nothing of it to list.
        MarkFolderNotWhole(m_reader.RootId());
        KeepUnlistedClusters();
        return;
    }
    m_reader.BuildClusterMap();
    m_noteLiveHeld = m_reader.Table().BitmapHasGaps();
    const EXFATBOOTINFO &boot = m_reader.Boot();
    m_chainBudget = ChainPasses * boot.ClusterEnd();
    quint32 root = boot.RootCluster;
    if (root <= 3 || root >= boot.ClusterEnd())
        root = 4;
    m_reader.Tree().MarkWalked(root);
    const ExFatFolderChain::Result rootChain = FolderChain(root, 0);
    m_reader.Unlisted().NoteHeld(root, rootChain.Clusters.size(), true);
    if (m_noteLiveHeld)
        m_heldByNoLiveEntry.NoteHeld(root, rootChain.Clusters.size(), true);
    WalkClusters(rootChain.Clusters, m_reader.RootId(), false, true,
                 rootChain.MayMissEntries || ChainRunsPastCopyEnd(rootChain.Clusters));
    if (m_reader.ScanMode() == 0) {
        if (!m_reader.Aborted())
            RecoverLostFolders();
        m_reader.Tree().FreeLostFolders();
    }
    if (!m_reader.Aborted())
        SettleUnreadBitmap();
    if (!m_reader.Aborted())
        MarkGuessedDeletedRuns();
    if (!m_reader.Aborted())
        MarkOverwrittenDeletedFiles();
    std::vector<DeletedFile>().swap(m_deletedFiles);
    std::vector<DeletedClaim>().swap(m_deletedClaims);
    m_heldByNoLiveEntry.Clear();
    m_deletedStarts.clear();
    KeepUnlistedClusters();
}

// Where a folder could not be read whole, the files its lost entries named
// lie in clusters the bitmap marks in use that no live entry met holds (nor
// the bitmap, the up-case table, the root, a listed deleted file's first
// cluster): those are kept for the search by content. Only then are the
// noted runs and chains laid over the map.
void ExFatDirectoryWalk::KeepUnlistedClusters()
{
    UnlistedClusters &unlisted = m_reader.Unlisted();
    if (!unlisted.FoldersNotWhole() || m_reader.Aborted())
        return;
    if (m_reader.ClusterMap().IsEmpty()) {
        unlisted.KeepNone(); // no cluster is in use to the sweep
        return;
    }
    const CexFAT *reader = &m_reader;
    unlisted.Keep(
        m_reader.ClusterMap(),
        [reader](quint32 first, quint64 most) { return reader->GetFatChain(first, most); },
        ChainPasses * m_reader.Boot().ClusterEnd(), [reader] { return reader->Aborted(); });
}

// The clusters a live entry set holds (a file of any type, a folder), or the
// bitmap or the up-case table of the root, for KeepUnlistedClusters.
void ExFatDirectoryWalk::NoteHeld(quint64 first, quint64 bytes, bool chained)
{
    const quint64 clusterBytes = m_reader.Boot().ClusterBytes();
    if (clusterBytes == 0 || bytes == 0)
        return;
    const quint64 clusters = bytes / clusterBytes + (bytes % clusterBytes ? 1 : 0);
    m_reader.Unlisted().NoteHeld(first, clusters, chained);
    if (m_noteLiveHeld)
        m_heldByNoLiveEntry.NoteHeld(first, clusters, chained);
}

// A folder's entries are one run of bytes over its clusters in order (its
// chain, or its contiguous run): an entry set that starts at the end of one
// cluster goes on at the start of the next. The whole walk reads into one
// buffer, a window of at most WindowBytes over that run (a cluster may be
// 32 MiB), which may span several clusters: the window is moved on whenever
// an entry set could reach past it, so every set is parsed with all the bytes
// it may take, and where the window holds the folder's end the set sees that
// end. Before a folder met in a cluster is walked, that cluster's entries are
// left, and the window is read again afterwards, so a deep tree holds one
// window at a time (each folder walked costs at most one more read of its
// parent's). A read fills every byte it is given (zeros where nothing could
// be read), so the buffer is neither cleared nor made again for each read.
void ExFatDirectoryWalk::WalkClusters(const std::vector<quint32> &clusters, qint64 parentId, bool deleted,
                                      bool root, bool cut)
{
    const EXFATBOOTINFO &boot = m_reader.Boot();
    const quint64 clusterBytes = boot.ClusterBytes();
    const quint64 bps = qMax<quint32>(1, boot.BytesPerSector); // no cluster has bytes when it is 0
    const quint64 total = clusterBytes * quint64(clusters.size());
    if (clusterBytes == 0 || total == 0) {
        if (cut && !m_reader.Aborted())
            MarkFolderNotWhole(parentId);
        return;
    }
    // Whole sectors, enough that a set starting in the first one fits.
    const quint64 windowSectors = qMax<quint64>(WindowBytes / bps, (MaxSetBytes + bps - 1) / bps + 1);
    const quint64 windowBytes = qMin(total, windowSectors * bps);
    if (quint64(m_window.size()) < windowBytes)
        m_window = QByteArray(qsizetype(windowBytes), Qt::Uninitialized);
    quint64 at = 0;
    quint64 from = 0; // the part of the run the window holds: [from, to)
    quint64 to = 0;
    quint64 stepped = 0; // clusters passed
    bool whole = !cut;   // every byte of the folder read so far was read
    while (at + 32 <= total && !m_reader.Aborted()) {
        if (to == 0 || at < from || (to < total && at + MaxSetBytes > to)) {
            from = at / bps * bps;
            to = qMin(total, from + windowBytes);
            whole = ReadRun(clusters, from, to) && whole;
            if (!deleted)
                NoteLiveFirstClusters(QByteArrayView(m_window.constData(), qsizetype(to - from)));
        }
        const QByteArrayView data(m_window.constData(), qsizetype(to - from));
        PendingFolder folder;
        at = from + WalkCluster(data, quint32(at - from), parentId, deleted, root, &folder);
        for (; stepped < clusters.size() && (stepped + 1) * clusterBytes <= at; ++stepped)
            emit m_reader.StepProgressBar();
        if (!folder.Entered)
            continue;
        const ExFatFolderChain::Result chain = FolderClusters(folder.Set);
        WalkClusters(chain.Clusters, folder.Set.Record.Id, false, false, chain.MayMissEntries);
        m_reader.Tree().PopFolderPath();
        to = 0; // the folder's walk used the window
    }
    if (m_reader.Aborted())
        return;
    if (!whole)
        MarkFolderNotWhole(parentId);
    for (; stepped < clusters.size(); ++stepped)
        emit m_reader.StepProgressBar();
}

// Bytes [from, to) of a folder's run of clusters into the window; both are
// whole sectors. A cluster outside the heap gives zeros. Sectors that could
// not be read are zeros, which the walk passes over to the entries after
// them: false when there were any.
bool ExFatDirectoryWalk::ReadRun(const std::vector<quint32> &clusters, quint64 from, quint64 to)
{
    const EXFATBOOTINFO &boot = m_reader.Boot();
    const quint64 clusterBytes = boot.ClusterBytes();
    bool whole = true;
    for (quint64 at = from; at < to;) {
        const quint64 index = at / clusterBytes;
        const quint64 inCluster = at % clusterBytes;
        const quint64 piece = qMin(to - at, clusterBytes - inCluster);
        char *out = m_window.data() + (at - from);
        const quint32 cluster = clusters[size_t(index)];
        if (cluster >= 2 && cluster < boot.ClusterEnd())
            whole = m_reader.Io().Read(m_reader.ClusterOffset(cluster) + inCluster, out, size_t(piece)).UnreadBytes == 0
                    && whole;
        else
            std::memset(out, 0, size_t(piece));
        at += piece;
    }
    return whole;
}

// A folder whose listing could not be read whole: it goes into the model
// with the folders above it, if no find put it there yet, and is marked
// damaged, so that the user learns which folder may miss files.
void ExFatDirectoryWalk::MarkFolderNotWhole(qint64 folderId)
{
    FolderTreeBuilder &tree = m_reader.Tree();
    if (tree.EnsureRoot(true))
        emit m_reader.SetStatusMsg();
    tree.AddQueuedFolders();
    m_reader.MarkFolderNotWhole(folderId);
}

// Takes what lies at offset at; returns where the scan goes on. A live
// folder to walk is handed back in folder (on the path already).
quint32 ExFatDirectoryWalk::WalkCluster(QByteArrayView data, quint32 at, qint64 parentId, bool deleted, bool root,
                                        PendingFolder *folder)
{
    const quint8 type = quint8(data[at]);
    if (type == BitmapEntry || type == UpcaseEntry || type == LabelEntry) {
        if (root && !deleted && type != LabelEntry && at + 32 <= quint32(data.size())) {
            // Written as a run and chained in the FAT: both are held.
            const auto *p = reinterpret_cast<const unsigned char *>(data.data()) + at;
            NoteHeld(U32At(p + 20), U64At(p + 24), false);
            NoteHeld(U32At(p + 20), U64At(p + 24), true);
        }
        return at + 32;
    }
    // Most of a folder's slots start no set (zeros, set members, garbage):
    // they are passed before a set and its record are made for them.
    if (type != ExFatEntrySet::FileInUse && type != ExFatEntrySet::FileDeleted)
        return at + 16;
    ExFatEntrySet set;
    if (!ExFatEntrySet::Parse(data, at, &set))
        return at + 16;
    tagNTDIR &record = set.Record;
    record.Deleted = (set.Deleted || deleted) ? 1 : 0;
    record.ParentId = parentId;
    record.Id = m_reader.TakeEntryId();
    if (!root && set.EmptyNameLength)
        return set.StreamOffset + 16;
    // A set whose name reads empty is passed; the entry after it may begin
    // the next set.
    if (!root && !set.HasName())
        return set.End;
    QString name = set.Name;
    if (!record.Deleted)
        NoteHeld(record.Location, set.DataLength, record.AllocationFlag != 0);
    if (record.Flags & FolderAttribute) {
        record.Flags = EntryFlags::Folder;
        if (m_reader.Tree().EnterFolder(record, name, MaxDepth)) {
            folder->Set = set;
            folder->Entered = true;
        }
    } else {
        record.Flags = EntryFlags::File;
        if (m_reader.Wanted().IsWantedFile(name)) {
            if (SetChecksumFails(data, at))
                record.Damaged = 1;
            BoundSize(&record, set.DataLength);
            m_reader.Tree().AddWantedFile(record, name, false);
            NoteDeletedClaim(record, quint64(record.Id), record.Size);
        } else {
            NoteDeletedClaim(record, DeletedFileClaims::NotListed, set.DataLength);
        }
    }
    return qMax(set.End, at + 16);
}

// A size as stored may be anything: a file holds at most the clusters from
// its first one to the end of the heap (on a copy that ends inside a
// cluster, to the copy's end), and a live file that follows its FAT chain no
// more than the chain covers (where it leaves such a copy, what the copy
// holds of it). A live contiguous file ends before the next live file's
// first cluster and where its run of clusters in the allocation bitmap
// ends; a deleted file is bounded by BoundDeletedSize. A
// file cut so is marked damaged. The chains followed for it cost at most a
// few passes over the table in all; past that, files keep the first bound
// only. The size taken is the valid data length, which never exceeds the
// data length: a valid length past it is damage, and the data length holds.
// A valid length below it means the volume never wrote the file's end (an
// interrupted recording, or damage): the file is listed at what was written
// and marked damaged, as not whole.
void ExFatDirectoryWalk::BoundSize(tagNTDIR *record, quint64 dataLength)
{
    if (record->Size != dataLength)
        record->Damaged = 1;
    if (record->Size > dataLength)
        record->Size = dataLength;
    if (record->Size == 0)
        return;
    if (record->Deleted) {
        BoundDeletedSize(record);
        return;
    }
    const EXFATBOOTINFO &boot = m_reader.Boot();
    const quint64 clusterBytes = boot.ClusterBytes();
    const quint64 first = record->Location;
    quint64 end = boot.ClusterEnd();
    if (record->AllocationFlag == 0) {
        const quint64 need = record->Size / clusterBytes + (record->Size % clusterBytes ? 1 : 0);
        const quint64 run = m_reader.Table().AllocatedRunEnd(quint32(first), need);
        if (run != 0)
            end = qMin(end, run);
        if (first >= 2 && first < end && record->Size > (end - first) * clusterBytes)
            NoteWholeTree();
        end = qMin(end, NextLiveFirstCluster(first));
    }
    // A run that reaches the heap's end goes on to the copy's end.
    const ExFatTable &table = m_reader.Table();
    const quint64 room = end == boot.ClusterEnd() ? table.BytesFrom(first)
                         : first >= 2 && first < end ? (end - first) * clusterBytes
                                                     : 0;
    if (record->Size > room) {
        record->Size = room;
        record->Damaged = 1;
    }
    if (record->AllocationFlag == 0 || m_reader.Mode() == FatMode::None || m_chainBudget == 0 || record->Size == 0)
        return;
    const quint64 need = record->Size / clusterBytes + (record->Size % clusterBytes ? 1 : 0);
    ExFatTable::FatChain chain = table.ReadChain(quint32(first), need);
    table.TakeEndCluster(&chain.Clusters, quint32(first), need, true);
    m_chainBudget -= qMin<quint64>(m_chainBudget, chain.Clusters.size());
    // A chain that leaves a copy shorter than its file system keeps what
    // the copy holds of the file.
    const quint64 held = table.BytesOf(chain.Clusters);
    if (chain.Clusters.size() < need || held < record->Size) {
        record->Size = qMin(record->Size, held);
        record->Damaged = DamageMarks::Doubted;
    } else if (chain.Guessed != 0 && record->Damaged == DamageMarks::None) {
        record->Damaged = DamageMarks::ClustersGuessed;
    }
}

// A deleted file holds at most the bytes from its first cluster to the
// heap's end (or the copy's). It is read over its chain where that is still
// whole over free clusters, else over the free clusters from its first one
// on, leaping over those live files hold (ExFatTable::DeletedFileClusters);
// whether that run is a guess is judged once every entry is listed
// (MarkGuessedDeletedRuns).
// One whose first cluster the bitmap gives to a live file lost its start to
// it: it is marked damaged now; where that cluster's bit could not be read,
// once the walk knows whether a live entry holds it (SettleUnreadBitmap).
void ExFatDirectoryWalk::BoundDeletedSize(tagNTDIR *record)
{
    const quint64 first = record->Location;
    const quint64 room = m_reader.Table().BytesFrom(first);
    if (record->Size > room) {
        record->Size = room;
        record->Damaged = 1;
    }
    if (record->Size == 0)
        return;
    const bool known = m_reader.Table().BitmapKnown(first);
    if (known && m_reader.ClusterOccupied(first) && m_deletedStarts.count(quint32(first)) == 0)
        record->Damaged = 1;
    else
        m_deletedStarts.insert(quint32(first));
    if (!record->Damaged)
        m_deletedFiles.push_back({record->Id, quint32(first), record->Size, record->AllocationFlag != 0, !known});
}

// Where bits of the allocation bitmap could not be read, the clusters the
// live entries met hold are in use there: a deleted file whose first cluster
// is one of them lost its start to a live file and is marked damaged, and
// deleted files' runs leap over them as over clusters the bitmap marks. The
// clusters no live entry holds are free where every folder was read whole;
// otherwise a lost listing may have held them, and they stay unknown.
// Nothing is settled where the live entries' chains cost more than a few
// passes over the table: the bits stay unknown.
void ExFatDirectoryWalk::SettleUnreadBitmap()
{
    if (!m_noteLiveHeld)
        return;
    const CexFAT *reader = &m_reader;
    if (!m_heldByNoLiveEntry.Keep(
            m_reader.Table().UnknownBitmapClusters(),
            [reader](quint32 first, quint64 most) { return reader->GetFatChain(first, most); },
            ChainPasses * m_reader.Boot().ClusterEnd(), [reader] { return reader->Aborted(); }))
        return;
    FsEntrySink *sink = m_reader.Sink();
    for (DeletedFile &d : m_deletedFiles) {
        if (!d.StartUnknown || m_heldByNoLiveEntry.Test(d.First))
            continue;
        d.LostStart = true;
        if (sink)
            sink->MarkDamaged(d.Id);
    }
    m_reader.SettleUnreadBitmap(m_heldByNoLiveEntry, !m_reader.Unlisted().FoldersNotWhole());
}

// Every deleted file listed whose run is a guess (ExFatTable::DeletedRunIsGuess)
// is marked as one whose clusters were guessed (its bytes may be whole all
// the same, so it is not said to be cut): judged on the cluster map the read takes, with every
// listed deleted file's first cluster claimed. Costs at most a few passes
// over the heap in all; a file past that is marked, as not known to be whole.
void ExFatDirectoryWalk::MarkGuessedDeletedRuns()
{
    FsEntrySink *sink = m_reader.Sink();
    if (!sink)
        return;
    const ExFatTable &table = m_reader.Table();
    quint64 budget = ChainPasses * m_reader.Boot().ClusterEnd();
    for (const DeletedFile &d : m_deletedFiles) {
        if (m_reader.Aborted())
            return;
        const quint64 need = table.ClustersFor(d.Size);
        if (need == 0 || d.LostStart)
            continue;
        bool guess = need > budget;
        if (!guess) {
            budget -= need;
            guess = table.DeletedRunIsGuess(d.First, d.Size, d.Chained);
        }
        if (guess)
            sink->MarkClustersGuessed(d.Id);
    }
}

void ExFatDirectoryWalk::NoteDeletedClaim(const tagNTDIR &record, quint64 owner, quint64 size)
{
    if (!record.Deleted || size == 0 || record.Location < 2 || record.Location > m_reader.Boot().ClusterEnd())
        return;
    // The creation timestamp, its 10 ms count below it: a file's set is made
    // when it is written on the volume.
    const quint64 tens = ExFatTimeExtra::Unpack(record.CreatedTime).TenMilliseconds;
    const quint64 written = (quint64(record.CreatedDate) << 8) | tens;
    m_deletedClaims.push_back({owner, quint32(record.Location), size, record.AllocationFlag != 0, written});
}

// A deleted file whose clusters a deleted file created later was written
// over lost them to it: its bytes there are that file's, and it is marked
// damaged, as one a live file's clusters cross is. Only where a file lay is
// known is it judged, and judges: a contiguous file's run, a chain still
// whole; a run the read guesses (marked so already) says nothing. Costs at
// most a few passes over the heap in all; files past that are not judged.
void ExFatDirectoryWalk::MarkOverwrittenDeletedFiles()
{
    FsEntrySink *sink = m_reader.Sink();
    if (!sink || m_deletedClaims.size() < 2)
        return;
    const ExFatTable &table = m_reader.Table();
    quint64 budget = ChainPasses * m_reader.Boot().ClusterEnd();
    DeletedFileClaims claims;
    for (const DeletedClaim &d : m_deletedClaims) {
        if (m_reader.Aborted())
            return;
        const quint64 need = table.ClustersFor(d.Size);
        if (need == 0 || need > budget)
            continue;
        budget -= need;
        if (!d.Chained) {
            claims.Add(d.First, quint64(d.First) + need, d.Owner, d.Written);
            continue;
        }
        const std::vector<quint32> clusters = table.WholeDeletedChain(d.First, d.Size);
        for (size_t i = 0; i < clusters.size();) {
            size_t j = i + 1;
            while (j < clusters.size() && clusters[j] == clusters[j - 1] + 1)
                ++j;
            claims.Add(clusters[i], quint64(clusters[j - 1]) + 1, d.Owner, d.Written);
            i = j;
        }
    }
    for (quint64 id : claims.Overwritten())
        sink->MarkDamaged(qint64(id));
}

// The lowest first cluster above first of the live files and folders met so
// far, or the heap's end.
quint64 ExFatDirectoryWalk::NextLiveFirstCluster(quint64 first) const
{
    const auto next = m_liveFirstClusters.upper_bound(quint32(qMin<quint64>(first, 0xFFFFFFFFu)));
    return next != m_liveFirstClusters.end() ? qMin<quint64>(*next, m_reader.Boot().ClusterEnd())
                                             : m_reader.Boot().ClusterEnd();
}

// Notes the first clusters of the live sets a window of a live folder holds,
// before any of them is taken: a file then ends before a later sibling or
// the next file of a folder walked before, wherever the walk goes in between.
// Only sets whose checksum holds count: a first cluster damaged in a set
// never cuts another file.
void ExFatDirectoryWalk::NoteLiveFirstClusters(QByteArrayView data)
{
    if (!m_reader.Table().HasUnreadEntries()) {
        ExFatEntrySet::NoteLiveFirstClusters(data, &m_liveFirstClusters);
        return;
    }
    std::set<quint32> found;
    ExFatEntrySet::NoteLiveFirstClusters(data, &found);
    for (quint32 c : found) {
        m_liveFirstClusters.insert(c);
        m_reader.NoteChainStart(c);
    }
}

// The first clusters of the live sets of every live folder, read once, the
// first time a size is found damaged: the file then ends before the next
// file wherever that lies in the tree, not only in the folders walked so far.
// The folders are read a window at a time, each once, and no more clusters
// than the heap has in all.
void ExFatDirectoryWalk::NoteWholeTree()
{
    if (m_treeNoted)
        return;
    m_treeNoted = true;
    const EXFATBOOTINFO &boot = m_reader.Boot();
    const quint64 clusterBytes = boot.ClusterBytes();
    const quint64 bps = qMax<quint32>(1, boot.BytesPerSector);
    if (clusterBytes == 0 || boot.ClusterEnd() <= 2)
        return;
    const quint64 pieceBytes = qMin(clusterBytes, qMax<quint64>(1, WindowBytes / bps) * bps);
    QByteArray piece(qsizetype(pieceBytes), Qt::Uninitialized);
    ClusterBits seen(boot.ClusterEnd());
    quint64 budget = boot.ClusterEnd();
    quint32 root = boot.RootCluster;
    if (root <= 3 || root >= boot.ClusterEnd())
        root = 4;
    std::vector<std::pair<std::vector<quint32>, int>> todo;
    todo.push_back({FolderChain(root, 0).Clusters, 0});
    seen.Set(root);
    while (!todo.empty() && !m_reader.Aborted()) {
        const std::vector<quint32> clusters = std::move(todo.back().first);
        const int depth = todo.back().second;
        todo.pop_back();
        for (quint32 cluster : clusters) {
            if (cluster < 2 || cluster >= boot.ClusterEnd())
                continue;
            if (budget == 0 || m_reader.Aborted())
                return;
            --budget;
            for (quint64 off = 0; off < clusterBytes; off += pieceBytes) {
                const quint64 n = qMin(pieceBytes, clusterBytes - off);
                m_reader.ReadCluster(cluster, quint32(off / bps), piece.data(), quint32(n / bps));
                const QByteArrayView data(piece.constData(), qsizetype(n));
                NoteLiveFirstClusters(data);
                const auto *p = reinterpret_cast<const unsigned char *>(data.data());
                for (qsizetype at = 0; at + 64 <= data.size() && depth < MaxDepth; at += 32) {
                    if (!ExFatEntrySet::IsWholeLiveSet(p, data.size(), at) || !(p[at + 4] & FolderAttribute))
                        continue;
                    const quint32 first = U32At(p + at + 52);
                    if (first < 2 || first >= boot.ClusterEnd() || seen.TestAndSet(first))
                        continue;
                    if (p[at + 33] & NoFatChain) {
                        const quint64 bytes = qMax<quint64>(1, qMin(U64At(p + at + 56), MaxFolderBytes));
                        todo.push_back({m_reader.GetClusterList(first, bytes, true), depth + 1});
                    } else {
                        todo.push_back({FolderChain(first, U64At(p + at + 56)).Clusters, depth + 1});
                    }
                }
            }
        }
    }
}

// A live folder's clusters: its chain, or for a contiguous folder the
// clusters its length covers.
// On a copy that ends before its file system does, a folder whose listing
// runs on past the copy's end (its first cluster there, its run reaching
// there, or its chain linking there) may miss entries.
ExFatFolderChain::Result ExFatDirectoryWalk::FolderClusters(const ExFatEntrySet &set) const
{
    const EXFATBOOTINFO &boot = m_reader.Boot();
    const quint32 first = quint32(set.Record.Location);
    if (set.Record.AllocationFlag != 0) {
        ExFatFolderChain::Result out = FolderChain(first, set.DataLength);
        const quint64 covered = quint64(out.Clusters.size()) * boot.ClusterBytes();
        out.MayMissEntries = out.MayMissEntries || boot.PastCopyEnd(first)
                             || (covered < set.DataLength && ChainRunsPastCopyEnd(out.Clusters));
        return out;
    }
    const quint64 bytes = qMax<quint64>(1, qMin(set.DataLength, MaxFolderBytes));
    ExFatFolderChain::Result out;
    out.Clusters = m_reader.GetClusterList(first, bytes, true);
    out.MayMissEntries = boot.PastCopyEnd(first) || boot.PastCopyEnd(quint64(first) + out.Clusters.size());
    if (quint64(out.Clusters.size()) * boot.ClusterBytes() >= bytes)
        out.MayMissEntries = false;
    return out;
}

// The link from the chain's last cluster leads past the end of a copy
// shorter than its file system.
bool ExFatDirectoryWalk::ChainRunsPastCopyEnd(const std::vector<quint32> &chain) const
{
    quint32 next = 0;
    return !chain.empty() && m_reader.Boot().CopyEndsEarly() && m_reader.Table().Next(chain.back(), &next)
           && m_reader.Boot().PastCopyEnd(next);
}

// A folder's chain from first (length: its data length, 0 where not known),
// judged on the live files and folders met so far.
ExFatFolderChain::Result ExFatDirectoryWalk::FolderChain(quint32 first, quint64 length) const
{
    return ExFatFolderChain(m_reader, m_liveFirstClusters).Of(first, length);
}

// Each lost folder is read from its first cluster, everything in it deleted.
void ExFatDirectoryWalk::RecoverLostFolders()
{
    m_reader.Tree().WalkLostFolders([this](const tagNTDIR &folder) {
        WalkClusters({quint32(folder.Location)}, folder.Id, true, false);
    });
}
