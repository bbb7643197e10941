#pragma once

#include "device/ByteRangeSet.h"
#include "fs/common/ClusterBits.h"
#include "fs/common/TableStore.h"
#include "fs/fat/FatBootSector.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

class FsVolumeReader;

// Which FAT copy the reader follows; the codes the scan information keeps.
enum class FatMode : quint8 { Copy1 = 0, Copy2 = 1, None = 2 };

// The file allocation table of a FAT12/16/32 volume: the choice between the
// copies, the copy in use, cluster chains and runs, and the cluster map.
//
// Without a usable FAT the cluster map is empty (every cluster free): deleted
// files are then read from their first cluster on over consecutive clusters,
// and the free-cluster sweep looks at every cluster.
//
// Where two copies that both start well differ, the one chosen is followed
// for folders, and the other is held beside it: a live file takes the chain
// of either copy that fits its size, a cluster only one copy marks in use is
// free to deleted files unless a listed live file takes it, and a file whose
// clusters the copies disagree on is marked damaged by the walk.
//
// Each sector of the table is read from whichever copy reads: a sector one
// copy cannot read is the other copy's, and a copy whose first sector cannot
// be read is judged by the sectors it gives. A sector no copy gives is a hole:
// its entries are unknown (they read as free), and what the reader makes of a
// chain through them is a guess (EntryKnown).
class FatTable
{
public:
    explicit FatTable(FsVolumeReader &reader);

    void Clear();
    // Picks the copy to trust after a boot sector was accepted and holds it:
    // "Comparing FAT copies", "Verifying FAT n", "Loading FAT".
    void Choose(const FATBOOTINFO &boot);
    // Puts a copy read elsewhere (a saved scan) in place.
    bool Restore(const FATBOOTINFO &boot, FatMode mode, QByteArrayView table);
    // No FAT at all (the sector sweep's geometry).
    void SetNone(const FATBOOTINFO &boot);

    FatMode Mode() const { return m_mode; }
    const TableStore &Store() const { return m_store; }
    // Cluster numbers below this are the ones the reader works with.
    quint64 ClusterCount() const { return m_clusterCount; }
    // On a copy that ends inside a cluster of its file system: that cluster
    // (ClusterCount), the last a file's clusters may reach (its bytes up to
    // the copy's end are the file's); 0 where there is none. And the bytes
    // the copy holds of it.
    quint64 EndCluster() const { return m_endCluster; }
    quint64 EndClusterBytes() const { return m_endCluster ? m_endBytes : 0; }
    // Bytes the copy holds from the start of cluster first on: the whole
    // clusters before ClusterCount, then what it holds of the end cluster.
    quint64 BytesFrom(quint64 first) const;
    // Bytes the copy holds of a file's clusters: the end cluster counts
    // with what the copy holds of it.
    quint64 BytesOf(const std::vector<quint32> &clusters) const;
    // A link to a cluster past the whole clusters of a copy shorter than its
    // file system (the end cluster included): the chain leaves the copy.
    bool LeavesCopy(quint32 link) const;

    // The table's value of cluster c (FAT32 masked to 28 bits); false when
    // the table has no entry for it.
    bool Next(quint32 cluster, quint32 *next) const;
    // The clusters of a chain; in mode None the first cluster alone.
    std::vector<quint32> GetFatChain(quint32 first) const;
    // The clusters of a live file of size bytes, as far as the size needs:
    // its chain. Where the chain breaks off before that (a link to a free,
    // bad or out-of-range cluster, or back into the chain) the clusters after
    // its last one follow, as long as each is free, or they are the file's
    // own run: linked one to the next up to an end mark just where the size
    // ends. A chain that reaches an end mark early is not lengthened.
    // chainShort: the chain itself covers less than the size.
    // With two differing copies both chains are followed: where they differ,
    // the one that ends with an end mark just where the size ends is taken
    // when only it does; else the chosen copy's, and copiesDiffer is set (the
    // file is not sure). On a copy that ends before its file system does, a
    // chain that links past the copy's end stops there (nothing is taken on
    // in its place); the end cluster it links to comes last.
    std::vector<quint32> LiveFileClusters(quint32 first, quint64 size, bool *chainShort = nullptr,
                                          bool *copiesDiffer = nullptr) const;
    // A listed live file's clusters become in use in the reader's cluster
    // map, so deleted files leap over them: those only one copy marks in use,
    // and, when its first cluster is in use, those both copies clear (a
    // damaged link the chain went on past).
    void ClaimLiveClusters(const std::vector<quint32> &clusters) const;
    // True when the run GetClusterList gives a deleted file of size bytes
    // reaches over a cluster only one copy marks in use (whether the run
    // leaps over it depends on the live files listed), or over one whose
    // entry no copy gave: the file is not sure.
    bool RunCrossesUnsureCluster(quint32 first, quint64 size) const;
    // False when the entry of the cluster lies in a sector of the table that
    // no copy could give: its value reads as free, but is not known.
    bool EntryKnown(quint32 cluster) const;
    // Some sector of the table could be read from no copy.
    bool HasHoles() const { return m_holeCount != 0; }
    // Into targets (one bit a cluster): every cluster a known entry links to.
    // False without a table, without memory for the bits, or on a stop.
    bool LinkTargets(ClusterBits *targets) const;
    // True when the copy followed, and the other where both are held, mark
    // the cluster in use (a link, an end mark; not free, not bad).
    bool InUse(quint32 cluster) const;
    // Into reached (one bit a cluster): every cluster the chains of the
    // copies held lead to from the heads, the heads included. Each cluster
    // is met once, so this costs a pass over the table at most. False
    // without a table, without memory for the bits, or when the scan stops.
    bool ReachFrom(const std::vector<quint32> &heads, ClusterBits *reached) const;
    bool HoldsBothCopies() const { return !m_other.IsEmpty(); }
    // The clusters of a file of size bytes: the chain, or (contiguous, or
    // mode None) its first cluster and the next clusters the map shows free,
    // the end cluster last where the run reaches it.
    std::vector<quint32> GetClusterList(quint32 first, quint64 size, bool contiguous) const;

    // The reader's cluster map from the FAT, built at the start of the walk
    // (empty, every cluster free, without a FAT).
    void PrepareClusterMap();

private:
    // How a copy's first sector reads: as a FAT begins, as something else,
    // or not at all (which says nothing of the copy).
    enum class Start { Good, Damaged, Unreadable };

    bool ReadSectors(int copy, quint64 first, quint32 count, unsigned char *out, std::vector<bool> *bad) const;
    bool RescueSector(int copy, quint64 sector, unsigned char *out) const;
    Start CopyStart(int copy) const;
    bool StartsAsFat(const unsigned char *sector) const;
    bool CompareFatCopies(quint32 *firstDiff);
    quint32 VerifyFat(quint32 first, int copy);
    quint32 CountBadValues(const unsigned char *sector) const;
    bool LoadFatCopy(FatMode mode, bool otherUsable);
    bool LoadInto(TableStore &store, int copy, bool otherUsable, bool progress, bool keepHoles);
    bool StandsIn(quint32 sector, const unsigned char *data) const;
    void MarkHole(quint32 sector);
    void ClearHalfKnownEntries(TableStore &store) const;
    void KeepPlausibleSectorsOfOther();
    static bool ValueIn(const TableStore &store, FatKind kind, quint32 cluster, quint32 *next);
    bool EntryIn(const TableStore &store, quint32 cluster, quint32 *next) const;
    std::vector<quint32> FollowIn(const TableStore &store, quint32 first, quint64 need) const;
    std::vector<quint32> LiveChainIn(const TableStore &store, quint32 first, quint64 need, bool *chainShort) const;
    bool FitsSize(const TableStore &store, const std::vector<quint32> &chain, quint64 need) const;
    bool SectorLooksFilled(const unsigned char *sector) const;
    bool IsEndMark(quint32 value) const;
    void ContinueBrokenChain(const TableStore &store, std::vector<quint32> *chain, quint64 need) const;
    void SetClusterCount();
    void TakeEndCluster();
    quint32 TableSectors() const;

    // How a copy's reads went: once one failed, its next chunks are presumed
    // bad (sectors of the copy), a span that grows as it keeps failing, and
    // it is asked past the cache.
    struct CopyState
    {
        bool failed = false;
        quint32 span = 1; // chunks presumed bad after the next failure
        ByteRangeSet presumed;
    };

    FsVolumeReader &m_reader;
    mutable CopyState m_copies[2];
    FATBOOTINFO m_boot;
    TableStore m_store;
    TableStore m_other;     // the copy not chosen, where the two differ
    ClusterBits m_disputed; // clusters one copy marks in use and the other not
    ClusterBits m_holes;    // sectors of the table no copy gave
    quint64 m_holeCount = 0;
    FatMode m_mode = FatMode::None;
    quint64 m_clusterCount = 0;
    quint64 m_endCluster = 0;
    quint64 m_endBytes = 0;
};
