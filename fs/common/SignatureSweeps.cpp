#include "fs/common/SignatureSweeps.h"

#include "fs/common/FsEntrySink.h"
#include "fs/common/FsVolumeReader.h"
#include "fs/common/ReaderSignatureStep.h"

#include <QElapsedTimer>

#include <vector>

namespace {

constexpr quint32 SweepChunkSectors = 2048;
constexpr quint64 ChunkBytes = quint64(1) << 20;
constexpr quint32 UnitBytes = 512;
// A chunk of the free-cluster sweep is read whole when more than one in
// this many of its clusters are free; else only their first units are.
constexpr quint64 SparseChunkShare = 4;

RAWHIT MakeHit(const ReaderSignatureStep::Hit &hit, quint64 location)
{
    RAWHIT raw;
    raw.TypeName = hit.TypeName;
    raw.Location = location;
    raw.Size = hit.Record.Size;
    raw.Preview1Offset = hit.Record.Preview1Offset;
    raw.Preview2Offset = hit.Record.Preview2Offset;
    raw.Preview1Length = hit.Record.Preview1Length;
    raw.Preview2Length = hit.Record.Preview2Length;
    raw.DateText = hit.Record.DateText;
    raw.Damaged = hit.Record.Damaged;
    return raw;
}

quint64 CeilDiv(quint64 a, quint64 b)
{
    return b ? a / b + (a % b ? 1 : 0) : 0;
}

} // namespace

QString SignatureSweeps::TimeText(const FsVolumeReader &reader, quint64 seconds, const QString &tail)
{
    const quint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    QString text;
    if (h)
        text += QString::number(h) + QLatin1Char(' ') + reader.Tr("hours") + QLatin1Char(' ');
    if (m)
        text += QString::number(m) + QLatin1Char(' ') + reader.Tr("minutes") + QLatin1Char(' ');
    if (s)
        text += QString::number(s) + QLatin1Char(' ') + reader.Tr("seconds") + QLatin1Char(' ');
    return text.isEmpty() ? text : text + tail;
}

void SignatureSweeps::ScanRawSectors(FsVolumeReader &reader)
{
    const VolumeIo &io = reader.Io();
    const quint32 ss = io.DeviceSectorSize();
    const FoundCounters &c = reader.Counters();
    *c.Bytes = 0;
    *c.Files = 0;
    *c.Folders = 0;
    *c.Entries = 0;
    reader.SetNextEntryId(2);
    reader.Filer().BeginSweep();
    ReaderSignatureStep step(reader);
    step.SetGrowth(ReaderSignatureStep::Growth::Sectors);

    const quint64 start = io.StartSector(), end = io.EndSector();
    emit reader.SetMaxProgressValue(ulong(CeilDiv(end - start, SweepChunkSectors) + 1));
    emit reader.SetProgressValue(1);
    const QString endText = QString::number(end);
    ReaderSignatureStep::Hit hit;
    SignatureSweepEngine &engine = step.Engine();
    const RobustReader::UnreadFn unread = [&engine](quint64 at, quint64 n) { engine.NoteUnread(at, n); };
    // No enabled type can be found by content: reading the volume finds nothing.
    quint64 current = step.IsEmpty() ? end : start;
    while (current < end && !reader.Aborted()) {
        emit reader.StepProgressBar();
        emit reader.ProcessInfo(reader.Tr("Reading Sector") + QLatin1Char(' ') + QString::number(current)
                                + QLatin1Char(' ') + reader.Tr("of") + QLatin1Char(' ') + endText);
        const quint64 want = qMin<quint64>(SweepChunkSectors, end - current);
        unsigned char *chunk = step.Engine().ChunkBufferToFill(current * ss, size_t(want * ss));
        const VolumeIo::Outcome o = io.ReadAbsolute(current * ss, chunk, size_t(want * ss), unread);
        reader.AddSectorSweepUnreadBytes(o.UnreadBytes);
        step.Engine().PublishChunk(o.InVolume);
        const quint64 units = o.InVolume / ss;
        if (units == 0)
            break;
        quint64 next = current + units;
        for (quint64 t = 0; t < units && !reader.Aborted(); ++t) {
            const quint64 sector = current + t;
            if (!step.Check(chunk + t * ss, sector, 0, &hit))
                continue;
            const quint64 left = (end - sector) * ss;
            if (hit.Record.Size == 0 || hit.Record.Size > left)
                continue;
            reader.Filer().AddRawFileEntry(MakeHit(hit, sector), hit.Record.Name, hit.MetadataText);
            if (!hit.Skip)
                continue;
            const quint64 after = sector + engine.UnitsUpToUnread(sector * ss, CeilDiv(hit.Record.Size, ss), ss);
            if (after < current + units) {
                t = after - current - 1;
                continue;
            }
            next = after;
            break;
        }
        current = next;
    }
}

namespace {

// Per-chunk state of the free-cluster sweep.
struct FreeSweep
{
    FsVolumeReader &reader;
    ClusterArea area;
    quint64 chunkClusters = 1;
    quint64 unitRead = UnitBytes;
    std::vector<unsigned char> unit;     // one unit read alone
    const unsigned char *chunk = nullptr; // the chunk read, held by the engine
    ReaderSignatureStep step;

    explicit FreeSweep(FsVolumeReader &r) : reader(r), area(r.DataArea()), step(r) {}

    quint64 FreeCount(quint64 first, quint64 count) const
    {
        quint64 free = 0;
        for (quint64 k = 0; k < count; ++k)
            free += reader.ClusterSearched(first + k) ? 1 : 0;
        return free;
    }
    // The first unit of cluster first + k, from the chunk read or read alone.
    const unsigned char *Unit(quint64 first, quint64 k)
    {
        if (chunk)
            return chunk + k * area.ClusterBytes;
        reader.Io().Read(reader.ClusterOffset(first + k), unit.data(), size_t(unitRead));
        return unit.data();
    }
    // Examines the chunk at first, `free` of whose clusters are free;
    // returns where the next chunk begins.
    quint64 Examine(quint64 first, quint64 count, quint64 free);
};

quint64 FreeSweep::Examine(quint64 first, quint64 count, quint64 free)
{
    const VolumeIo &io = reader.Io();
    chunk = nullptr;
    if (chunkClusters > 1 && free * SparseChunkShare > count) {
        // The chunk goes to the recognisers' read-ahead: a find inside it is read from memory.
        const quint64 offset = reader.ClusterOffset(first);
        const size_t bytes = size_t(count * area.ClusterBytes);
        SignatureSweepEngine &engine = step.Engine();
        unsigned char *buffer = engine.ChunkBufferToFill(io.StartByte() + offset, bytes);
        const quint64 start = io.StartByte();
        const VolumeIo::Outcome o = io.Read(offset, buffer, bytes, [&engine, start](quint64 at, quint64 n) {
            engine.NoteUnread(start + at, n);
        });
        step.Engine().PublishChunk(o.InVolume);
        chunk = buffer;
    } else if (chunkClusters > 1) {
        // A few free clusters among taken ones (the gaps between files):
        // each one's first unit is read alone, and a find reads on through
        // the read-ahead's blocks, so the taken clusters are not read at
        // all. The bytes seen are the same.
        step.Engine().DropChunk();
    }
    ReaderSignatureStep::Hit hit;
    for (quint64 k = 0; k < count; ++k) {
        if (k > 0 && reader.Aborted())
            break;
        const quint64 cluster = first + k;
        if (!reader.ClusterSearched(cluster))
            continue;
        const quint64 offset = reader.ClusterOffset(cluster);
        if (offset >= io.VolumeBytes())
            break;
        const quint64 sector = (io.StartByte() + offset) / io.DeviceSectorSize();
        if (!step.Check(Unit(first, k), sector, cluster, &hit))
            continue;
        if (hit.Record.Size == 0 || hit.Record.Size > io.VolumeBytes() - offset)
            continue;
        reader.Filer().AddRawFileEntry(MakeHit(hit, cluster), hit.Record.Name, hit.MetadataText);
        if (!hit.Skip)
            continue;
        const quint64 after = cluster + step.Engine().UnitsUpToUnread(io.StartByte() + offset,
                                                                      CeilDiv(hit.Record.Size, area.ClusterBytes),
                                                                      area.ClusterBytes);
        if (after >= first + count)
            return after;
        k = after - first - 1;
    }
    return first + count;
}

} // namespace

void SignatureSweeps::ScanFreeClusters(FsVolumeReader &reader, bool spacedTexts)
{
    FreeSweep s(reader);
    if (s.area.ClusterBytes == 0 || s.area.First >= s.area.End)
        return;
    s.step.SetGrowth(ReaderSignatureStep::Growth::Clusters);
    reader.Filer().BeginSweep();
    if (s.area.ClusterBytes <= ChunkBytes / 2)
        s.chunkClusters = ChunkBytes / s.area.ClusterBytes;
    s.unitRead = qMin<quint64>(qMax<quint64>(UnitBytes, reader.DeviceSectorSize()), s.area.ClusterBytes);
    s.unit.assign(size_t(s.unitRead), 0);

    emit reader.ProcessInfo(spacedTexts ? QString::number(reader.Counters().Entries->load())
                                              + QStringLiteral("   ") + reader.Tr("Entries Found")
                                        : QStringLiteral("0 ") + reader.Tr("Entries Found"));
    // The texts and the bar count to the volume's own figure (exFAT: its
    // cluster count), also where the sweep reads a little further.
    const quint64 counted = s.area.CountedEnd > s.area.First ? s.area.CountedEnd : s.area.End;
    const quint64 maximum = counted - s.area.First;
    emit reader.SetMaxProgressValue(ulong(maximum));
    emit reader.SetProgressValue(1);
    const QString of = spacedTexts ? QStringLiteral("  ") + reader.Tr("of") + QStringLiteral("  ")
                                   : QLatin1Char(' ') + reader.Tr("of") + QLatin1Char(' ');
    const QString endText = QString::number(counted);
    QElapsedTimer clock;
    clock.start();
    // No enabled type can be found by content: reading the free clusters finds nothing.
    quint64 c = s.step.IsEmpty() ? s.area.End : s.area.First;
    while (c < s.area.End) {
        emit reader.SetProgressValue(ulong(qMin(c - s.area.First, maximum)));
        if (reader.Aborted())
            break;
        QString elapsed, left;
        const quint64 secs = quint64(clock.elapsed()) / 1000;
        if (c != s.area.First && secs != 0) {
            elapsed = TimeText(reader, secs, reader.Tr("elapsed"));
            const quint64 rest = quint64(double(secs) * double(s.area.End - c) / double(c - s.area.First));
            left = TimeText(reader, rest, reader.Tr("left"));
        }
        emit reader.ProcessInfo(reader.Tr("Reading Cluster") + QLatin1Char(' ') + QString::number(c) + of
                                    + endText,
                                elapsed, left);
        const quint64 count = qMin<quint64>(s.chunkClusters, s.area.End - c);
        const quint64 free = s.FreeCount(c, count);
        c = free ? s.Examine(c, count, free) : c + count;
    }
    // The files of folders not read whole were looked for where they lie.
    const UnlistedClusters &unlisted = reader.Unlisted();
    if (unlisted.FoldersNotWhole() && unlisted.Known() && !s.step.IsEmpty() && !reader.Aborted() && reader.Sink())
        reader.Sink()->NoteUnlistedSearched();
}
