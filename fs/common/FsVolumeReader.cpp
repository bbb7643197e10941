/*
 * Carries what the FAT and exFAT readers have in common: it keeps a scan's setup and volume,
 * forgets one scan before the next, turns cluster numbers into byte offsets, and works out where a
 * found file's bytes lie so that it can be read back. SetVolume passes on the Read member of the
 * setup held at that moment, so SetScanSetup comes first. The derived reader supplies the geometry
 * through DataArea and a file's clusters through FileClusters. Once m_absoluteSectors is set, an
 * entry's Location is a device sector and no longer a cluster number.
 */
#include "fs/common/FsVolumeReader.h"

#include "formats/tagNTDIR.h"
#include "fs/common/FsEntrySink.h"

#include <QCoreApplication>

FsVolumeReader::FsVolumeReader(int fileSystem, qint64 rootId)
    : m_fileSystem(fileSystem)
    , m_rootId(rootId)
    , m_counters(FoundCounters::Of(m_ownTotals))
    , m_tree(*this)
    , m_filer(*this)
{
}

FsVolumeReader::~FsVolumeReader() = default;

void FsVolumeReader::SetScanSetup(const ReaderScanSetup &setup)
{
    m_setup = setup;
    // Without bound counters the reader counts into its own totals, so ResetShared and the filing
    // code have something to write through.
    m_counters = setup.Counters.IsBound() ? setup.Counters : FoundCounters::Of(m_ownTotals);
    m_wanted = WantedTypes(setup.ScanList);
}

void FsVolumeReader::SetVolume(quint64 startSector, quint64 endSector, const QString &devicePath,
                               quint32 sectorSize)
{
    m_io = VolumeIo(devicePath, sectorSize, startSector, endSector, m_setup.Read);
}

void FsVolumeReader::ResetShared()
{
    // Goes further than BeginScan: the chains are released, entry ids start again at 0 and the
    // totals are zeroed.
    ForgetLastScan();
    m_chains.Release();
    m_nextEntryId = 0;
    *m_counters.Bytes = 0;
    *m_counters.Files = 0;
    *m_counters.Folders = 0;
    *m_counters.Entries = 0;
}

void FsVolumeReader::BeginScan()
{
    // Steps still pending from an earlier scan would otherwise be added to this one's first news.
    m_pacer.Reset();
    ForgetLastScan();
}

void FsVolumeReader::ForgetLastScan()
{
    m_tree.Clear();
    m_filer.Clear();
    m_clusterMap.Release();
    m_listedRuns.Release();
    m_unlisted.Clear();
    m_absoluteSectors = false;
    // Refused and Unreadable are the values from before any scan, so a scan that stops early does
    // not report the results of the one before it.
    m_setupResult.store(VolumeSetupResult::Refused);
    m_mainBoot = m_backupBoot = BootFound::Unreadable;
    m_copyEndsEarly = false;
    m_sweepUnreadBytes = 0;
}

void FsVolumeReader::FlushProgress()
{
    ulong steps = 0;
    // A last flush with nothing new since the previous one sends nothing. The first entry goes out
    // at once; 40 more stepping entries within the next 100 ms are held and leave as one signal of
    // 40 steps. Entries filed without a step still refresh the texts while the bar stays put.
    if (!m_pacer.Take(&steps))
        return;
    emit SetStatusMsg();
    EmitEntriesFound();
    if (steps)
        emit StepProgressBarBy(steps);
}

quint64 FsVolumeReader::ClusterOffset(quint64 cluster) const
{
    const ClusterArea area = DataArea();
    // Cluster 2 is the first of the data area. With FirstSector 1000, 8 sectors per cluster and
    // 512-byte sectors, cluster 5 lies at (3 * 8 + 1000) * 512 = 524288. Clusters 0 and 1 give the
    // offset of cluster 2, so callers that must refuse them check beforehand.
    return ((cluster >= 2 ? cluster - 2 : 0) * area.SectorsPerCluster + area.FirstSector) * area.BytesPerSector;
}

void FsVolumeReader::ClaimListedFile(const tagNTDIR &entry)
{
    if (entry.FoundBySignature || entry.IsFolder())
        return;
    // A deleted file claims its first cluster alone; this leaves the clusters after it open to the
    // free-cluster sweep.
    if (entry.Deleted) {
        ClaimCluster(entry.Location);
        m_unlisted.NoteHeld(entry.Location, 1, false);
        return;
    }
    // A live file whose clusters the table does not mark (no usable table):
    // the sweep must not file it again. Its own clusters stay clear in the
    // map, which its cluster list is taken by.
    if (entry.Location < 2 || m_clusterMap.Test(entry.Location))
        return;
    const quint64 end = DataArea().End;
    // Sized for the first file that needs it, then kept while the size still matches, so that the
    // marks of earlier files stay. If it cannot be sized, the file's clusters go unmarked.
    if (m_listedRuns.Size() != end && !m_listedRuns.Reset(end))
        return;
    for (quint32 c : FileClusters(entry))
        m_listedRuns.Set(c);
}

void FsVolumeReader::MarkFolderNotWhole(qint64 folderId)
{
    // Noted before the sink is looked at, so the sweep knows of the folder even when there is no
    // sink.
    const bool first = m_unlisted.NoteFolderNotWhole();
    FsEntrySink *sink = m_setup.Sink;
    if (!sink)
        return;
    sink->MarkDamaged(folderId);
    if (first)
        sink->NoteListingsNotWhole();
}

bool FsVolumeReader::Aborted() const
{
    // An unset stop test counts as no stop requested.
    return (m_setup.Aborted && m_setup.Aborted()) || SourceLost();
}

QString FsVolumeReader::Tr(const char *text) const
{
    // metaObject() is virtual, so the text is looked up under the derived reader's class name.
    return QCoreApplication::translate(metaObject()->className(), text);
}

QString FsVolumeReader::EntriesFoundText() const
{
    return QString::number(m_counters.Entries->load()) + QLatin1Char(' ') + Tr("Entries Found");
}

bool FsVolumeReader::FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const
{
    const quint32 size = m_io.DeviceSectorSize();
    if (!sector || size == 0)
        return false;
    if (m_absoluteSectors) {
        *sector = entry.Location;
        return true;
    }
    const ClusterArea area = DataArea();
    // Zero ClusterBytes means there is no geometry to reckon with. Otherwise a volume starting at
    // byte 1048576 with the cluster 524288 bytes into it gives sector 3072 for 512-byte device
    // sectors.
    if (area.ClusterBytes == 0 || entry.Location < 2)
        return false;
    *sector = (m_io.StartByte() + ClusterOffset(entry.Location)) / size;
    return true;
}

bool FsVolumeReader::ReadCluster(quint64 cluster, quint32 sectorOffset, void *buffer, quint32 sectorCount) const
{
    const quint64 bps = DataArea().BytesPerSector;
    // sectorOffset counts file-system sectors, which may differ in size from the device's. The
    // products are widened to 64 bits before multiplying.
    const quint64 offset = ClusterOffset(cluster) + quint64(sectorOffset) * bps;
    const size_t bytes = size_t(quint64(sectorCount) * bps);
    return (m_absoluteSectors ? m_io.ReadAbsolute(offset, buffer, bytes) : m_io.Read(offset, buffer, bytes)).Ok();
}

ReadPlan FsVolumeReader::FilePlan(const tagNTDIR &entry) const
{
    ReadPlan plan;
    if (entry.Size == 0)
        return plan;
    if (m_absoluteSectors) {
        // The location already counts from the device's start, so StartByte is not added.
        plan.Append(entry.Location * m_io.DeviceSectorSize(), entry.Size);
        return plan;
    }
    const ClusterArea area = DataArea();
    if (entry.FoundBySignature && m_clusterMap.Test(entry.Location)) {
        // A find of the sweep over clusters in use that no listed entry
        // holds: its clusters one after the other, as its recogniser read it.
        const quint64 clusters = area.ClusterBytes ? (entry.Size + area.ClusterBytes - 1) / area.ClusterBytes : 0;
        // A size of 10000 with 4096-byte clusters needs 3. The bound is End + 1 because cluster
        // End may hold the part a copy's end cuts: with End 100, a find at 99 tries clusters 99
        // and 100, and AppendCluster decides about the last. A find at End or beyond gets an empty
        // plan.
        const quint64 end = entry.Location < area.End ? qMin(area.End + 1, entry.Location + clusters) : 0;
        for (quint64 c = entry.Location; c < end; ++c)
            if (!AppendCluster(&plan, area, c))
                break;
        plan.Truncate(entry.Size);
        return plan;
    }
    // A chain longer than the size needs is left off here; a shorter one leaves a plan with fewer
    // bytes than entry.Size.
    for (quint32 c : FileClusters(entry))
        if (plan.Bytes() >= entry.Size || !AppendCluster(&plan, area, c))
            break;
    plan.Truncate(entry.Size);
    return plan;
}

// The cluster's bytes onto the plan; of the cluster a copy's end cuts, what
// the copy holds. False where the plan ends: at a cluster outside the area
// (nothing is added), and with the cluster a copy's end cuts.
bool FsVolumeReader::AppendCluster(ReadPlan *plan, const ClusterArea &area, quint64 cluster) const
{
    if (cluster < 2 || cluster > area.End || (cluster == area.End && area.EndBytes == 0))
        return false;
    // With End 100 and EndBytes 1536, cluster 100 adds 1536 bytes and ends the plan.
    plan->Append(m_io.StartByte() + ClusterOffset(cluster), cluster == area.End ? area.EndBytes : area.ClusterBytes);
    return cluster != area.End;
}

FoundFileCopier::Outcome FsVolumeReader::CopyFile(const tagNTDIR &entry, const FoundFileCopier::WriteFn &write,
                                                  const FoundFileCopier::AbortFn &aborted,
                                                  const FoundFileCopier::ProgressFn &progress,
                                                  FoundFileCopier::Report *report) const
{
    // The plan is worked out anew at each call, so the cluster map and chains must still be those
    // of the scan that found the entry.
    return FoundFileCopier::Copy(m_io, FilePlan(entry), entry.Size, write, aborted, progress, report);
}
