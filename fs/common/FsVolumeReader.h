#pragma once

#include "fs/common/ChainFollower.h"
#include "fs/common/FolderTreeBuilder.h"
#include "fs/common/FoundFileCopier.h"
#include "fs/common/ProgressPacer.h"
#include "fs/common/RawHitFiler.h"
#include "fs/common/ReadPlan.h"
#include "fs/common/ReaderScanSetup.h"
#include "fs/common/UnlistedClusters.h"
#include "fs/common/VolumeIo.h"
#include "fs/common/WantedTypes.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <vector>

struct tagNTDIR;

// The data area of a volume as the signature sweeps see it.
struct ClusterArea
{
    quint64 First = 2;            // first cluster number the sweeps look at
    quint64 End = 2;              // one past the last
    quint64 ClusterBytes = 0;
    quint32 SectorsPerCluster = 1; // file-system sectors
    quint32 BytesPerSector = 512;  // of the file system
    quint64 FirstSector = 0;       // of cluster 2, from the volume's start
    // A copy that ends inside cluster End holds its first EndBytes bytes: a
    // file's clusters may end with it (0: the area ends at a cluster's end).
    quint64 EndBytes = 0;
    // The cluster the free-cluster sweep's texts and progress count to, when
    // not End (exFAT names its cluster count there while sweeping to End).
    quint64 CountedEnd = 0;
};

// How a scan took the volume's own structures.
enum class VolumeSetupResult : quint8 {
    Ready,      // the boot sector was used
    FromBackup, // the boot sector was damaged: its backup was used
    Refused,    // neither could be used: only the sweep of every sector ran
};

// How a scan found a boot sector (an exFAT boot region) or its backup, for
// the reason a refused volume is given.
enum class BootFound : quint8 {
    Used,       // it could be used
    Unreadable, // it could not be read (or lies past the end of the copy)
    Damaged,    // it reads as a boot sector, but describes no volume that can be walked
    Absent,     // it reads, and is no boot sector (FAT12 and FAT16 keep no backup)
};

// What the FAT and exFAT readers share: the volume and its reads, what a scan
// is handed (sink, counters, enabled types, stop test), the progress signals,
// the folder tree of the walk, the filing of signature finds, and reading a
// found file back. Each reader adds its own structures through the hooks.
class FsVolumeReader : public QObject
{
    Q_OBJECT

public:
    // fileSystem: the result model's code (1 FAT, 3 exFAT); rootId: the id of
    // the volume's root folder in the model (1 FAT, 0 exFAT).
    FsVolumeReader(int fileSystem, qint64 rootId);
    ~FsVolumeReader() override;

    // What the next scan works with; kept for the scan and afterwards.
    void SetScanSetup(const ReaderScanSetup &setup);
    // The volume: device sectors [startSector, endSector) of devicePath, of
    // sectorSize bytes (the device's logical sector size).
    virtual void SetVolume(quint64 startSector, quint64 endSector, const QString &devicePath, quint32 sectorSize);

    const VolumeIo &Io() const { return m_io; }
    int FileSystem() const { return m_fileSystem; }
    qint64 RootId() const { return m_rootId; }
    // Set when no boot sector could be used and the volume was searched
    // sector by sector: locations of finds are then device sectors.
    bool AbsoluteSectors() const { return m_absoluteSectors; }
    void SetAbsoluteSectors(bool on) { m_absoluteSectors = on; }
    // How the last scan took the volume (Refused before any scan). Read by
    // the window once the scan has ended.
    VolumeSetupResult LastSetupResult() const { return m_setupResult.load(); }
    // How the last scan found the boot sector and its backup (Unreadable
    // both before any scan). Read once the scan has ended.
    BootFound MainBootFound() const { return m_mainBoot; }
    BootFound BackupBootFound() const { return m_backupBoot; }
    // The last scan walked a volume that ends before its file system does
    // (a copy that stopped early): what lies past the volume's end could
    // not be read. Read once the scan has ended.
    bool CopyEndsEarly() const { return m_copyEndsEarly; }
    // Bytes the last scan's sector sweep (a volume searched sector by
    // sector) could not read and left as zeros. Read once the scan has ended.
    quint64 SectorSweepUnreadBytes() const { return m_sweepUnreadBytes; }
    void AddSectorSweepUnreadBytes(quint64 bytes) { m_sweepUnreadBytes += bytes; }
    qint64 NextEntryId() const { return m_nextEntryId; }
    qint64 TakeEntryId() { return m_nextEntryId++; }
    void SetNextEntryId(qint64 id) { m_nextEntryId = id; }

    // Forgets the last scan: frees the tables, the cluster map and every
    // list, and zeroes the totals.
    virtual void Clear() = 0;

    // --- Hooks of the file system ---
    virtual ClusterArea DataArea() const = 0;
    // The clusters of a found entry, in file order: its chain, or its run of
    // clusters where its chain is gone or was never kept. The last may be
    // the cluster a copy's end cuts (ClusterArea::End with EndBytes).
    virtual std::vector<quint32> FileClusters(const tagNTDIR &entry) const = 0;

    // Bytes from the volume's start to the cluster's first byte.
    quint64 ClusterOffset(quint64 cluster) const;

    // --- The cluster map: a bit per cluster, set when the file system uses
    // the cluster or the walk listed a deleted file that begins there ---
    ClusterBits &ClusterMap() { return m_clusterMap; }
    const ClusterBits &ClusterMap() const { return m_clusterMap; }
    bool ClusterOccupied(quint64 cluster) const { return m_clusterMap.Test(cluster); }
    // A deleted file the walk lists: its first cluster is kept from the
    // free-cluster sweep and from other deleted files' cluster runs. A saved
    // scan's entries claim the same again when they are loaded, so that its
    // deleted files are read back over the same clusters as after the walk.
    void ClaimCluster(quint64 cluster)
    {
        if (cluster >= 2)
            m_clusterMap.Set(cluster);
    }
    void ClaimListedFile(const tagNTDIR &entry);
    // Whether the free-cluster sweep passes the cluster by: the file system
    // uses it, a listed deleted file begins there, or it is one of the
    // clusters of a listed live file the table does not mark (a volume read
    // without a usable table).
    bool ClusterTaken(quint64 cluster) const { return m_clusterMap.Test(cluster) || m_listedRuns.Test(cluster); }
    // Whether the free-cluster sweep looks at the cluster: one not taken, or
    // one in use that no listed entry holds where a folder was not read
    // whole (UnlistedClusters).
    bool ClusterSearched(quint64 cluster) const { return !ClusterTaken(cluster) || m_unlisted.Test(cluster); }

    // --- Folders not read whole ---
    // The walk could not read the folder's listing whole: it is marked
    // damaged where it was filed, and the sink learns that the volume has
    // such a folder.
    void MarkFolderNotWhole(qint64 folderId);
    UnlistedClusters &Unlisted() { return m_unlisted; }
    const UnlistedClusters &Unlisted() const { return m_unlisted; }

    // Sectors (of the file system's size) of a cluster into buffer; false
    // when nothing could be read (the buffer is then zeros).
    bool ReadCluster(quint64 cluster, quint32 sectorOffset, void *buffer, quint32 sectorCount) const;

    // --- Reading found files back (saving, previews, the model's re-parse) ---
    // Where a found entry's bytes lie on the device (empty: nothing to read):
    // after a sector sweep a run from its device sector, else its clusters,
    // of the cluster a copy's end cuts only what the copy holds.
    ReadPlan FilePlan(const tagNTDIR &entry) const;
    // The device sector of the entry's first byte; false when it has none.
    bool FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const;
    // Hands the entry's bytes to write, in order, at most its Size.
    FoundFileCopier::Outcome CopyFile(const tagNTDIR &entry, const FoundFileCopier::WriteFn &write,
                                      const FoundFileCopier::AbortFn &aborted = {},
                                      const FoundFileCopier::ProgressFn &progress = {},
                                      FoundFileCopier::Report *report = nullptr) const;

    // --- What the shared parts use ---
    // A stop was requested, or the volume's source stopped responding: the
    // walk and the sweeps end either way, what they found staying.
    bool Aborted() const;
    // Whether the volume's reads found its source lost in this scan.
    bool SourceLost() const { return m_io.Reader().SourceLost(); }
    FsEntrySink *Sink() const { return m_setup.Sink; }
    const ReaderScanSetup &Setup() const { return m_setup; }
    const FoundCounters &Counters() const { return m_counters; }
    const WantedTypes &Wanted() const { return m_wanted; }
    FolderTreeBuilder &Tree() { return m_tree; }
    RawHitFiler &Filer() { return m_filer; }
    const ChainFollower &Chains() const { return m_chains; }
    // A fixed text in the reader's own translation context.
    QString Tr(const char *text) const;
    // The running count of entries found: "12 Entries Found".
    QString EntriesFoundText() const;
    void EmitEntriesFound() { emit ProcessInfo(EntriesFoundText()); }
    // The walk filed an entry (step: the progress bar moves one step for
    // it): the totals line, the entries text and the bar's steps are sent
    // paced (ProgressPacer); FlushProgress sends what is left, exactly.
    void NoteFiled(bool step)
    {
        if (m_pacer.Note(step))
            FlushProgress();
    }
    void FlushProgress();

    // The device sector size and path of the volume (kept after the scan).
    quint32 DeviceSectorSize() const { return m_io.DeviceSectorSize(); }
    const QString &DevicePath() const { return m_io.DevicePath(); }

signals:
    void SetMaxProgressValue(ulong value);
    void SetProgressValue(ulong value);
    void ProcessInfo(const QString &text);
    void ProcessInfo(const QString &text, const QString &elapsed, const QString &remaining);
    void SetStatusMsg();
    void StepProgressBar();
    // The progress bar moves `steps` steps at once (the walk's, paced).
    void StepProgressBarBy(ulong steps);

protected:
    // Back to the empty state; the totals of the scan are zeroed.
    void ResetShared();
    // A scan begins: what the last scan found of its volume goes
    // (ForgetLastScan); the totals are the caller's.
    void BeginScan();
    void SetSetupResult(VolumeSetupResult result) { m_setupResult.store(result); }
    void SetBootFound(BootFound main, BootFound backup)
    {
        m_mainBoot = main;
        m_backupBoot = backup;
    }
    void SetCopyEndsEarly(bool on) { m_copyEndsEarly = on; }

private:
    bool AppendCluster(ReadPlan *plan, const ClusterArea &area, quint64 cluster) const;

    // What one scan found of its volume: the folder tree, the filed finds,
    // the cluster maps, the sweeps' folders, the absolute sector flag, how
    // the boot sectors read and whether the copy ends early.
    void ForgetLastScan();

    int m_fileSystem;
    qint64 m_rootId;
    ReaderScanSetup m_setup;
    FoundTotals m_ownTotals;
    FoundCounters m_counters;
    WantedTypes m_wanted;
    VolumeIo m_io;
    ChainFollower m_chains;
    ClusterBits m_clusterMap;
    ClusterBits m_listedRuns; // clusters of listed live files the map does not mark
    UnlistedClusters m_unlisted;
    FolderTreeBuilder m_tree;
    ProgressPacer m_pacer;
    RawHitFiler m_filer;
    bool m_absoluteSectors = false;
    std::atomic<VolumeSetupResult> m_setupResult{VolumeSetupResult::Refused};
    BootFound m_mainBoot = BootFound::Unreadable;
    BootFound m_backupBoot = BootFound::Unreadable;
    bool m_copyEndsEarly = false;
    quint64 m_sweepUnreadBytes = 0;
    qint64 m_nextEntryId = 0;
};
