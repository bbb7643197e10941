#pragma once

#include "fs/common/TableStore.h"
#include "fs/exfat/ExFatBootSector.h"
#include "fs/fat/FatTable.h"

#include "fs/common/ClusterBits.h"
#include "fs/common/UnlistedClusters.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

class FsVolumeReader;

// The FAT and the allocation bitmap of an exFAT volume: the test whether the
// FAT can be used, its copy (in memory, or for a large table in a file of the
// private work folder), cluster chains and runs, and the cluster map built
// from the bitmap (in memory, a bit per cluster).
//
// Where sectors of the bitmap cannot be read, the bits they hold are
// unknown, never taken for free clusters: they neither end a live file's run
// nor pass for free under a deleted file, until the walk has listed the
// volume and the clusters its live entries hold stand in for them
// (SettleUnreadBitmap). Nor are they taken for clusters in use: a chain is
// not taken on into one past a FAT entry that could not be read.
//
// Sectors of the FAT that cannot be read leave their entries unknown (never
// taken for free clusters or chain ends); every entry that reads is used. A
// chain that runs into an unknown entry goes on to the next cluster where the
// volume bears that out: the bitmap marks it in use and no entry that reads
// leads to it (a chain's later clusters are mostly its next ones). The
// clusters so taken are a guess: the chain says how many it took.
class ExFatTable
{
public:
    // A chain as the table gives it.
    struct FatChain
    {
        std::vector<quint32> Clusters;
        quint64 Guessed = 0;     // clusters taken past an entry that could not be read
        bool EndsUnread = false; // it ends at such an entry, with no next cluster borne out
    };
    // Whether the chain so far may go on at next (the cluster after its
    // last, whose entry could not be read), beyond what the table bears out.
    using AcceptFn = std::function<bool(const std::vector<quint32> &chain, quint32 next)>;

    explicit ExFatTable(FsVolumeReader &reader);

    void Clear();
    // The FAT test ("Verify FAT") and the copy; sets the mode.
    void CheckFat(const EXFATBOOTINFO &boot);
    bool Restore(const EXFATBOOTINFO &boot, FatMode mode, QByteArrayView table);
    void SetNone(const EXFATBOOTINFO &boot);

    FatMode Mode() const { return m_mode; }
    const TableStore &Store() const { return m_store; }

    // The entry of cluster; false where the table has none or it could not be read.
    bool Next(quint32 cluster, quint32 *next) const;
    // Whether the entry of cluster lies in a sector of the FAT that could not be read.
    bool EntryUnread(quint32 cluster) const;
    bool HasUnreadEntries() const { return !m_unread.empty(); }
    // The chain from first, at most maxLength clusters, on past entries that
    // could not be read where the volume bears it out (and accept, when
    // given, agrees); in mode None the first cluster alone.
    FatChain ReadChain(quint32 first, quint64 maxLength = ~quint64(0), const AcceptFn &accept = {}) const;
    std::vector<quint32> GetFatChain(quint32 first, quint64 maxLength = ~quint64(0)) const
    {
        return ReadChain(first, maxLength).Clusters;
    }
    // The chain, or (contiguous, or mode None) first, first + 1, ... covering
    // size, the end cluster last where the run reaches it.
    std::vector<quint32> GetClusterList(quint32 first, quint64 size, bool contiguous) const;

    // --- A copy that ends inside a cluster of the heap ---
    // That cluster (ClusterEnd), the last a file's clusters may reach (its
    // bytes up to the copy's end are the file's); 0 where there is none.
    // And the bytes the copy holds of it.
    quint64 EndCluster() const;
    quint64 EndClusterBytes() const;
    // Bytes the copy holds from the start of cluster first on: the whole
    // clusters of the heap, then what it holds of the end cluster.
    quint64 BytesFrom(quint64 first) const;
    // Bytes the copy holds of a file's clusters: the end cluster counts
    // with what the copy holds of it.
    quint64 BytesOf(const std::vector<quint32> &clusters) const;
    // A file's clusters that stop short of need clusters at the heap's end:
    // the end cluster comes last where they lead into it (chained: the last
    // one's FAT entry links to it; else it follows the last one), or where
    // the file begins there.
    void TakeEndCluster(std::vector<quint32> *clusters, quint32 first, quint64 need, bool chained) const;

    // The reader's cluster map from the allocation bitmap starting at
    // bitmapCluster ("Searching Critical Information").
    bool BuildClusterMap(quint32 bitmapCluster);
    // Once the cluster map holds the bitmap the scan goes by: the clusters a
    // chain may be taken on to past an entry that could not be read.
    void PrepareGuesses();
    // A live file or folder begins at cluster: no chain is taken on into it.
    void NoteChainStart(quint32 cluster) { m_guessable.Clear(cluster); }
    quint64 MappedClusterCount() const { return m_mapped; }
    // The end (the cluster after it) of the run of clusters in use from
    // first on, as the allocation bitmap gives it: the first cluster from
    // first on that the bitmap gives free, passing over those whose bits
    // could not be read (the heap's end where there is none); 0 when the
    // bitmap gives first itself free. Looks no further than most clusters
    // from first: a run that reaches that far may end anywhere past it.
    quint64 AllocatedRunEnd(quint32 first, quint64 most = ~quint64(0)) const;

    // --- Bits of the allocation bitmap that could not be read ---
    // Whether the bitmap's bit of cluster was read (false where its sector
    // could not be, or the bitmap was not read as far).
    bool BitmapKnown(quint64 cluster) const;
    bool BitmapHasGaps() const { return !m_bitmapUnread.empty(); }
    // The clusters whose bits are not known, as a bit each.
    ClusterBits UnknownBitmapClusters() const;
    // After the walk: of the clusters whose bits are not known, those no
    // listed live entry holds are given in unheld; the others are in use.
    // Where the walk read every folder whole (listingWhole), nothing else can
    // hold a cluster: the bits are known from here on. Otherwise those of
    // unheld stay unknown, and a deleted file read over any of them is a guess.
    void SettleUnreadBitmap(const UnlistedClusters &unheld, bool listingWhole);

    // --- Deleted files (read after the walk, with the cluster map as the
    // walk left it: the bitmap's clusters and the listed deleted files'
    // first clusters) ---
    // The clusters a deleted file of size bytes from first is read over: its
    // chain (chained: the file's set names a FAT chain) where the chain is
    // whole, else the run from first over the clusters the map gives free
    // (the end cluster last where the run reaches it).
    std::vector<quint32> DeletedFileClusters(quint32 first, quint64 size, bool chained) const;
    // The chain of a deleted file of size bytes from first where it is still
    // whole (as DeletedFileClusters takes it); empty where it is not.
    std::vector<quint32> WholeDeletedChain(quint32 first, quint64 size) const;
    // Whether that run is a guess that may hold other bytes than the file's:
    // one over a cluster whose bit in the bitmap is not known; a chained file
    // whose chain is not whole, or a contiguous one whose run leaps over
    // clusters the map holds. Otherwise a file of one cluster never is.
    bool DeletedRunIsGuess(quint32 first, quint64 size, bool chained) const;
    // The clusters such a run needs (0 when the file has no cluster).
    quint64 ClustersFor(quint64 size) const;

private:
    // exFAT writes 0xFFFFFFFF at a chain's end; values from here on end it too.
    static constexpr quint32 EndMarkFrom = 0xFFFFFFF8;
    // The value the copy holds for an entry that could not be read (no
    // entry of a FAT is 1), so that a saved copy keeps which were unknown.
    static constexpr quint32 UnreadMark = 1;
    void NoteUnread(quint64 offset, quint64 length);
    void MarkUnreadEntries();
    void FindUnreadEntries();
    bool MayTakeNext(const std::vector<quint32> &chain, quint64 maxLength, const AcceptFn &accept) const;
    bool WholeFreeChain(quint32 first, quint64 need) const;
    bool FreeRunLeaps(quint32 first, quint64 need) const;
    std::vector<quint32> FreeRun(quint32 first, quint64 need) const;
    void NoteBitmapUnread(quint64 from, quint64 end);
    // The range of m_bitmapUnread that holds cluster, or end().
    std::vector<std::pair<quint64, quint64>>::const_iterator BitmapGapAt(quint64 cluster) const;

    FsVolumeReader &m_reader;
    EXFATBOOTINFO m_boot;
    TableStore m_store;
    FatMode m_mode = FatMode::None;
    quint64 m_mapped = 0;
    // Byte ranges [first, second) of the copy that could not be read, in order.
    std::vector<std::pair<quint64, quint64>> m_unread;
    // Clusters [first, second) whose bits in the bitmap could not be read, in order.
    std::vector<std::pair<quint64, quint64>> m_bitmapUnread;
    // Clusters the bitmap marks in use that no entry that reads leads to.
    ClusterBits m_guessable;
};
