#pragma once

#include "fs/common/TableStore.h"
#include "fs/exfat/ExFatBootSector.h"
#include "fs/fat/FatTable.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

class FsVolumeReader;

// The FAT and the allocation bitmap of an exFAT volume: the test whether the
// FAT can be used, its copy (in memory, or for a large table in a file of the
// private work folder), cluster chains and runs, and the cluster map built
// from the bitmap (in memory, a bit per cluster).
class ExFatTable
{
public:
    explicit ExFatTable(FsVolumeReader &reader);

    void Clear();
    // The FAT test ("Verify FAT") and the copy; sets the mode.
    void CheckFat(const EXFATBOOTINFO &boot);
    bool Restore(const EXFATBOOTINFO &boot, FatMode mode, QByteArrayView table);
    void SetNone(const EXFATBOOTINFO &boot);

    FatMode Mode() const { return m_mode; }
    const TableStore &Store() const { return m_store; }

    bool Next(quint32 cluster, quint32 *next) const;
    // The chain from first, at most maxLength clusters; in mode None the
    // first cluster alone.
    std::vector<quint32> GetFatChain(quint32 first, quint64 maxLength = ~quint64(0)) const;
    // The chain, or (contiguous, or mode None) first, first + 1, ... covering size.
    std::vector<quint32> GetClusterList(quint32 first, quint64 size, bool contiguous) const;

    // The reader's cluster map from the allocation bitmap starting at
    // bitmapCluster ("Searching Critical Information").
    bool BuildClusterMap(quint32 bitmapCluster);
    quint64 MappedClusterCount() const { return m_mapped; }
    // The end (the cluster after it) of the run of clusters in use from
    // first on, as the allocation bitmap gives it; 0 when the bitmap does not
    // tell (first not in use, or the bitmap not read as far).
    quint64 AllocatedRunEnd(quint32 first) const;

    // --- Deleted files (read after the walk, with the cluster map as the
    // walk left it: the bitmap's clusters and the listed deleted files'
    // first clusters) ---
    // The clusters a deleted file of size bytes from first is read over: its
    // chain (chained: the file's set names a FAT chain) where the chain is
    // whole, else the run from first over the clusters the map gives free.
    std::vector<quint32> DeletedFileClusters(quint32 first, quint64 size, bool chained) const;
    // Whether that run is a guess that may hold other bytes than the file's:
    // a chained file whose chain is not whole, or a contiguous one whose run
    // leaps over clusters the map holds. A file of one cluster never is.
    bool DeletedRunIsGuess(quint32 first, quint64 size, bool chained) const;
    // The clusters such a run needs (0 when the file has no cluster).
    quint64 ClustersFor(quint64 size) const;

private:
    // exFAT writes 0xFFFFFFFF at a chain's end; values from here on end it too.
    static constexpr quint32 EndMarkFrom = 0xFFFFFFF8;
    bool WholeFreeChain(quint32 first, quint64 need) const;
    bool FreeRunLeaps(quint32 first, quint64 need) const;
    std::vector<quint32> FreeRun(quint32 first, quint64 need) const;

    FsVolumeReader &m_reader;
    EXFATBOOTINFO m_boot;
    TableStore m_store;
    FatMode m_mode = FatMode::None;
    quint64 m_mapped = 0;
};
