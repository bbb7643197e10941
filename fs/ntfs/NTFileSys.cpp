#include "fs/ntfs/NTFileSys.h"

#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsDirectoryWalk.h"
#include "fs/ntfs/NtfsFileTyping.h"
#include "fs/ntfs/NtfsFreeClusterProbe.h"
#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsHeldClusters.h"
#include "fs/ntfs/NtfsLostPass.h"
#include "fs/ntfs/NtfsRawFinds.h"
#include "fs/ntfs/NtfsRawSweeps.h"
#include "fs/ntfs/NtfsRecordReader.h"
#include "fs/ntfs/NtfsRunEntryCodec.h"
#include "fs/ntfs/NtfsScanState.h"

#include <QMutexLocker>

#include <vector>

namespace {

bool IsPlausibleSectorSize(quint32 bytes)
{
    return bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0;
}

} // namespace

NTFileSys::NTFileSys()
{
    m_counters = {&m_entries, &m_folders, &m_files, &m_bytes};
}

NTFileSys::~NTFileSys() = default;

void NTFileSys::SetEnvironment(NtfsScanEnvironment env)
{
    m_env = std::move(env);
    m_counters = m_env.Counters.IsBound() ? m_env.Counters : NtfsCounters{&m_entries, &m_folders, &m_files, &m_bytes};
}

void NTFileSys::SetVolume(quint64 start, quint64 end, const VOLUMEINFO *volume, const QString &devicePath)
{
    m_record = volume ? *volume : VOLUMEINFO();
    m_start = start;
    m_end = end;
    m_devicePath = devicePath;
}

void NTFileSys::SetSectorReader(SectorReadFn reader)
{
    m_reader = std::move(reader);
}

void NTFileSys::Clear()
{
    QMutexLocker lock(&m_resultMutex);
    m_mft.reset();
    m_context.reset();
    m_rawMode = false;
}

std::shared_ptr<const NtfsMft> NTFileSys::Mft() const
{
    QMutexLocker lock(&m_resultMutex);
    return m_mft;
}

std::shared_ptr<const NtfsReadContext> NTFileSys::ReadContext() const
{
    QMutexLocker lock(&m_resultMutex);
    return m_context;
}

void NTFileSys::Publish(std::shared_ptr<const NtfsMft> mft, bool rawMode)
{
    auto context = std::make_shared<NtfsReadContext>();
    context->Volume = m_volume;
    context->Mft = mft;
    context->RawMode = rawMode;
    context->FirstSectors = std::make_shared<NtfsFirstSectorHint>();
    QMutexLocker lock(&m_resultMutex);
    m_mft = std::move(mft);
    m_rawMode = rawMode;
    m_context = std::move(context);
}

// The geometry from a boot sector: the first sector, else the backup in the
// last sector (as 512 bytes or as a 4 KiB sector), else the values the volume
// record took from the boot sector when the volume was listed. Given mft, a
// boot sector that parses but whose MFT does not load yields to the next one
// whose MFT does (a damaged cluster size or MFT place in the first sector);
// where none loads, the first that parses is kept.
bool NTFileSys::FindGeometry(std::optional<NtfsMft> *mft)
{
    const quint32 ss = m_volume.SectorBytes();
    std::vector<quint64> candidates = {0};
    const quint64 bytes = m_volume.Bytes();
    for (quint64 back : {quint64(ss), quint64(4096)})
        if (bytes >= back && back >= ss)
            candidates.push_back(bytes - back);
    // The boot sector is the first 512 bytes of its sector.
    std::vector<unsigned char> sector(4096);
    const quint32 want = qBound<quint32>(512, ss, quint32(sector.size()));
    std::optional<NtfsGeometry> first;
    std::vector<bool> failed(candidates.size(), false);
    // Each boot sector once, never split: where one cannot be read, its copy
    // is. Then, where none served, those that failed sector by sector: a
    // bad sector beside the boot sector (in one cached page) costs only
    // itself, but a wholly bad $Boot with a backup that reads costs a
    // failed read or two, not one per sector.
    for (const bool split : {false, true}) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (split && !failed[i])
                continue;
            std::fill(sector.begin(), sector.end(), 0);
            const NtfsVolume::ReadResult r = split ? m_volume.ReadRobust(candidates[i], sector.data(), want)
                                                   : m_volume.Read(candidates[i], sector.data(), want);
            failed[i] = r.Failed;
            if (auto g = NtfsBootSector::Parse(sector.data(), sector.size(), ss)) {
                m_volume.SetGeometry(*g);
                if (!mft)
                    return true;
                if (!first)
                    first = *g;
                *mft = NtfsMft::Load(m_volume);
                if (*mft)
                    return true;
            }
        }
    }
    if (first) {
        m_volume.SetGeometry(*first);
        return true;
    }
    const quint32 spc = NtfsBootSector::DecodeSectorsPerCluster(quint8(qMin<quint16>(m_record.NtfsSectorsPerCluster, 128)));
    if (spc == 0 || m_record.NtfsSectorsPerCluster != spc || m_record.NtfsMftSector == 0)
        return false;
    NtfsGeometry g;
    g.BytesPerSector = ss;
    g.SectorsPerCluster = spc;
    g.ClusterBytes = spc * ss;
    g.MftCluster = m_record.NtfsMftSector / spc;
    m_volume.SetGeometry(g);
    return true;
}

void NTFileSys::StartScan()
{
    Clear();
    const quint32 ss = IsPlausibleSectorSize(m_record.SectorSize) ? m_record.SectorSize : 512;
    const SectorReadFn reader = m_reader ? m_reader : NtfsVolume::GateReader(m_devicePath, ss);
    m_volume = NtfsVolume(reader, ss, m_start, m_end > m_start ? m_end - m_start : 0);
    if (!m_reader) {
        m_volume.SetDataFinder(NtfsVolume::GateDataFinder(m_devicePath)); // the holes of a sparse image
        m_volume.SetProbe(NtfsVolume::GateProbe(m_devicePath), m_devicePath);
    }
    // A device that stops responding ends the passes as a stop would (the
    // volume's copies share the judgement).
    NtfsScanEnvironment env = m_env;
    env.Aborted = [stop = m_env.Aborted, volume = m_volume] { return (stop && stop()) || volume.SourceLost(); };
    NtfsPublisher publisher(env, m_counters, *this);
    std::optional<NtfsMft> mft;
    m_rawCause = RawCause::NoBootSector;
    m_rawUnreadBytes = 0;
    if (FindGeometry(&mft)) {
        m_rawCause = RawCause::NoMft;
        if (!mft)
            mft = NtfsMft::Load(m_volume);
    }
    if (!mft) {
        RunRawRoad(publisher, env);
        return;
    }
    m_rawCause = RawCause::None;
    auto shared = std::make_shared<const NtfsMft>(std::move(*mft));
    Publish(shared, false);
    RunScanPasses(publisher, env);
}

void NTFileSys::SaveState(NtfsReaderState *state) const
{
    NtfsReaderState &s = *state;
    const std::shared_ptr<const NtfsReadContext> context = ReadContext();
    s = NtfsReaderState();
    s.RawMode = m_rawMode ? 1 : 0;
    if (!context)
        return;
    const NtfsGeometry &g = context->Volume.Geometry();
    s.SectorsPerCluster = quint16(qMin<quint32>(context->Volume.SectorsPerCluster(), 0xFFFF));
    // The format keeps sectors (of the volume's sector size), not clusters.
    const quint64 spc = context->Volume.SectorsPerCluster();
    s.MftSector = g.MftCluster * spc;
    s.MirrorSector = g.MftMirrorCluster * spc;
    if (context->Mft && NtfsRunEntryCodec::Encode(context->Mft->Runs(), &s.RunTable)) {
        s.HasRunTable = 1;
        s.RunCount = quint32(s.RunTable.size() / NtfsRunEntryCodec::EntryBytes);
    } else {
        s.RunTable.clear();
    }
}

bool NTFileSys::RestoreSavedState(const NtfsReaderState &s)
{
    Clear();
    const quint32 ss = IsPlausibleSectorSize(m_record.SectorSize) ? m_record.SectorSize : 512;
    const SectorReadFn reader = m_reader ? m_reader : NtfsVolume::GateReader(m_devicePath, ss);
    m_volume = NtfsVolume(reader, ss, m_start, m_end > m_start ? m_end - m_start : 0);
    if (!m_reader)
        m_volume.SetProbe(NtfsVolume::GateProbe(m_devicePath), m_devicePath);
    if (s.RawMode) {
        Publish(nullptr, true);
        return true;
    }
    if (!FindGeometry())
        return false;
    std::optional<NtfsMft> mft;
    std::vector<NtfsRun> runs;
    QString error;
    if (s.HasRunTable && NtfsRunEntryCodec::Decode(s.RunTable, &runs, &error) && !runs.empty())
        mft = NtfsMft(std::move(runs), m_volume.RecordBytes(), m_volume.ClusterBytes(),
                      NtfsMft::MftBytesLimit(m_volume));
    if (!mft || !mft->IsLoaded())
        mft = NtfsMft::Load(m_volume);
    if (!mft)
        return false;
    Publish(std::make_shared<const NtfsMft>(std::move(*mft)), false);
    return true;
}

void NTFileSys::RunScanPasses(NtfsPublisher &publisher, const NtfsScanEnvironment &env)
{
    const std::shared_ptr<const NtfsMft> mft = Mft();
    NtfsRecordReader records(m_volume, *mft);
    NtfsFileTyping typing(env);
    // The free clusters are looked at beside the walk; the sweep after it
    // then reads only what may hold a find.
    NtfsFreeClusterProbe probe(m_volume, mft, typing.ProbeIndex(), env.Aborted);
    if (typing.HasSignatures())
        probe.Start();
    NtfsScanState state;
    const std::shared_ptr<const NtfsReadContext> context = ReadContext();
    state.FirstSectors = context ? context->FirstSectors.get() : nullptr;
    state.RecordMap.assign(size_t(mft->RecordCount()), 0);
    state.Mark(0);
    state.Mark(1);
    // The bitmap is read before the walk: after the passes, a live file
    // whose runs lie on clusters it calls free, or on another live file's
    // or the metadata's clusters, and a deleted file whose runs lie on a
    // live file's or the metadata's, is marked damaged where it was filed.
    NtfsFreeClusters free = NtfsFreeClusters::Build(records, *this);
    state.Free = &free;
    publisher.SetTreeProgressMaximum(mft->RecordCount());

    NtfsDirectoryWalk(records, typing, publisher, state).Run();
    publisher.FlushProgress();
    if (!publisher.Aborted()) {
        NtfsLostPass(records, typing, publisher, state).Run();
        publisher.FlushProgress();
    }
    for (quint64 record : state.SuspectFiles())
        publisher.MarkDamaged(qint64(record));
    state.Free = nullptr;
    if (publisher.Aborted())
        return;
    if (!typing.HasSignatures())
        return;
    NtfsFreeClusterProbe::Result looked = probe.Take();
    if (looked.Free != free.Ranges())
        looked = NtfsFreeClusterProbe::Result(); // the bitmap changed under it
    // Where a folder could not be read whole, the files its lost entries (or
    // unreadable records) named lie in clusters in use that no file added,
    // none of the volume's metadata and no record that reads holds: the
    // sweep looks at them too.
    std::vector<NtfsFreeRange> unlisted;
    if (publisher.FoldersNotWhole()) {
        std::vector<NtfsFreeRange> held;
        held.reserve(state.Claims.size());
        for (const NtfsScanState::ClusterClaim &c : state.Claims)
            held.push_back({c.First, c.End - c.First});
        if (NtfsHeldClusters::Collect(records, env.Aborted, &held))
            unlisted = free.UsedOutside(std::move(held), m_volume.ClusterCount());
        if (!unlisted.empty())
            looked = NtfsFreeClusterProbe::Result(); // it looked at free clusters only
    }
    // The deleted files listed above keep their clusters: the sweep shows
    // only what the MFT no longer knows.
    free.Claim(std::move(state.DeletedRuns));
    free.Add(unlisted);
    state = NtfsScanState();
    publisher.SetTreeProgressMaximum(0);
    NtfsRawFinds finds(publisher);
    NtfsRawSweeps(m_volume, typing, publisher, finds).SweepFreeClusters(free, mft->RecordCount() + 1, &looked);
    if (!publisher.Aborted())
        publisher.NoteUnlistedSearched();
}

void NTFileSys::RunRawRoad(NtfsPublisher &publisher, const NtfsScanEnvironment &env)
{
    NtfsGeometry one;
    one.BytesPerSector = m_volume.SectorBytes();
    one.SectorsPerCluster = 1;
    one.ClusterBytes = m_volume.SectorBytes();
    m_volume.SetGeometry(one);
    Publish(nullptr, true);
    NtfsFileTyping typing(env);
    NtfsRawFinds finds(publisher);
    m_rawUnreadBytes = NtfsRawSweeps(m_volume, typing, publisher, finds).SweepSectors();
}
