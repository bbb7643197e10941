/*
 * Searches a volume by content, either at every sector or at the start of every free cluster, and
 * hands what is recognised to m_finds. Both sweeps keep one order: Start and BeginSweep first,
 * then for each chunk ChunkBuffer, the read into it and PublishChunk, then CheckFileHeader on its
 * units, and EndSweep last. What a chunk read left as zeros is noted with the signature engine
 * under its device position. Aborted is asked between chunks, so a chunk once begun is examined to
 * its end.
 */
#include "fs/ntfs/NtfsRawSweeps.h"

#include "scan/ScanTimeText.h"

#include <QCoreApplication>

#include <cstring>

namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("NTFileSys", text);
}

quint64 UnitsOf(quint64 bytes, quint64 unitBytes)
{
    // Rounds up and gives at least 1, so a step over a find moves forward: with 512-byte units,
    // 1025 bytes give 3 units and 0 bytes give 1.
    return qMax<quint64>(1, (bytes + unitBytes - 1) / unitBytes);
}

// Serves the end search of a user-defined type in the sector sweep: the
// sectors after a find, from a read-ahead window of one chunk.
class SectorWindow
{
public:
    explicit SectorWindow(const NtfsVolume &volume) : m_volume(volume) {}

    bool Next(quint64 *index, unsigned char *out)
    {
        // *index is the sector served last. It moves on only when a sector is given, so a false
        // return leaves both it and out as they were.
        const quint64 next = *index + 1; // absolute sector
        const quint64 end = m_volume.StartSector() + m_volume.SectorCount();
        // The second test also keeps the subtraction of the volume's start below from wrapping.
        if (next >= end || next < m_volume.StartSector())
            return false;
        const quint32 ss = m_volume.SectorBytes();
        // m_count begins at 0, so the first call loads the window. It starts at the sector asked
        // for: one loaded at 5000 holds 5000 to 7047, and the next 2047 calls are served from
        // memory.
        if (next < m_first || next >= m_first + m_count) {
            m_first = next;
            m_count = quint32(qMin<quint64>(NtfsRawSweeps::ChunkSectors, end - next));
            m_bytes.assign(size_t(m_count) * ss, 0);
            m_volume.ReadRobust((next - m_volume.StartSector()) * ss, m_bytes.data(), quint32(m_bytes.size()));
        }
        std::memcpy(out, m_bytes.data() + size_t(next - m_first) * ss, ss);
        *index = next;
        return true;
    }

private:
    const NtfsVolume &m_volume;
    std::vector<unsigned char> m_bytes;
    quint64 m_first = 0;
    quint32 m_count = 0;
};

// Notes what a read of the volume left as zeros with the sweep's read-ahead
// (volume offsets made device bytes).
NtfsVolume::UnreadFn UnreadNotes(SignatureSweepEngine &engine, const NtfsVolume &volume)
{
    // The engine is captured by reference and must outlive the callback. With a volume starting at
    // sector 2048 of 512 bytes, volume offset 4096 becomes device byte 1,052,672.
    const quint64 origin = volume.StartSector() * volume.SectorBytes();
    return [&engine, origin](quint64 at, quint64 n) { engine.NoteUnread(origin + at, n); };
}

} // namespace

NtfsRawSweeps::NtfsRawSweeps(const NtfsVolume &volume, NtfsFileTyping &typing, NtfsPublisher &publisher,
                             NtfsRawFinds &finds)
    : m_volume(volume), m_typing(typing), m_publisher(publisher), m_finds(finds)
{
}

bool NtfsRawSweeps::ProgressDue()
{
    // A timer that was never started counts as due. It is restarted only when true is returned, so
    // calls in between do not put off the next report.
    if (m_lastProgress.isValid() && m_lastProgress.elapsed() < ProgressEveryMs)
        return false;
    m_lastProgress.start();
    return true;
}

quint64 NtfsRawSweeps::SweepSectors()
{
    quint64 unreadBytes = 0;
    const quint32 ss = m_volume.SectorBytes();
    const quint64 start = m_volume.StartSector();
    const quint64 end = start + m_volume.SectorCount();
    m_finds.Start(6);
    NtfsEvents &events = m_publisher.Events();
    events.MaxProgress(ulong(end));
    SectorWindow window(m_volume);
    NtfsFileTyping::UnitWalker walker;
    walker.UnitBytes = ss;
    walker.Next = [&window](quint64 *index, unsigned char *out) { return window.Next(index, out); };
    m_typing.BeginSweep(m_volume, QString());
    SignatureSweepEngine &engine = m_typing.Engine();
    const NtfsVolume::UnreadFn unread = UnreadNotes(engine, m_volume);
    // No enabled type can be found by content: reading the volume finds nothing.
    quint64 cur = m_typing.HasSignatures() ? start : end;
    while (cur < end && !m_publisher.Aborted()) {
        if (ProgressDue()) {
            events.Progress(ulong(cur));
            events.Stage(Tr("Reading Sector") + QLatin1Char(' ') + QString::number(cur) + QLatin1Char(' ')
                         + Tr("of") + QLatin1Char(' ') + QString::number(end));
        }
        // The last chunk is cut at the volume's end: 5000 sectors are read as 2048, 2048 and 904
        // when no find reaches across a chunk.
        const quint32 sectors = quint32(qMin<quint64>(ChunkSectors, end - cur));
        // The buffer is addressed by device byte, as cur is an absolute sector, while the read
        // below counts from the volume's start.
        unsigned char *chunk = engine.ChunkBuffer(cur * ss, size_t(sectors) * ss);
        unreadBytes += m_volume.ReadRobust((cur - start) * ss, chunk, sectors * ss, unread).UnreadBytes;
        engine.PublishChunk(quint64(sectors) * ss);
        // Past this chunk, or beyond it when a file found reaches further.
        cur += ExamineChunk(chunk, cur, sectors, walker);
    }
    // Reached after an abort as well, so BeginSweep has its EndSweep on either way out of the
    // loop.
    m_typing.EndSweep();
    m_publisher.FlushProgress();
    events.Progress(ulong(end));
    return unreadBytes;
}

// Examines the sectors of a chunk of the sector sweep. Returns where
// examination goes on, counted from the chunk's first sector.
quint64 NtfsRawSweeps::ExamineChunk(const unsigned char *buffer, quint64 firstSector,
                                    quint32 sectors, NtfsFileTyping::UnitWalker &walker)
{
    const quint32 ss = m_volume.SectorBytes();
    for (quint64 k = 0; k < sectors; ++k) {
        NtfsFind find;
        const quint64 sector = firstSector + k;
        // The sector is given both as position and as unit index, because this sweep's walker
        // counts in absolute sectors too.
        if (!m_typing.CheckFileHeader(buffer + size_t(k) * ss, sector, sector, walker, m_volume, &find))
            continue;
        // A match without a size is neither filed nor stepped over; the next sector is examined as
        // usual.
        if (find.Record.Size == 0)
            continue;
        m_finds.Add(find, sector);
        // The loop's own ++k makes up for the 1 taken off: a step of 3 sectors at k = 10 sets k to
        // 12, and examination resumes at 13.
        if (find.Skip)
            k += m_typing.Engine().UnitsUpToUnread(sector * ss, UnitsOf(find.Record.Size, ss), ss) - 1;
        // A file may reach past the chunk: a step of 100 at k = 2040 returns 2140, and the caller
        // begins its next chunk there.
        if (k + 1 >= sectors)
            return k + 1;
    }
    return sectors;
}

void NtfsRawSweeps::SweepFreeClusters(const NtfsFreeClusters &free, quint64 firstId,
                                      const NtfsFreeClusterProbe::Result *probe)
{
    const quint32 ss = m_volume.SectorBytes();
    const quint32 cb = m_volume.ClusterBytes();
    const quint32 spc = m_volume.SectorsPerCluster();
    const quint64 total = m_volume.ClusterCount();
    // With 8 sectors per cluster a chunk is 256 clusters. The floor of 1 keeps the sweep moving
    // when one cluster is larger than a chunk.
    const quint64 perChunk = qMax<quint64>(1, ChunkSectors / spc);
    m_finds.Start(firstId);
    NtfsEvents &events = m_publisher.Events();
    events.Stage(QString::number(m_publisher.Entries()) + QStringLiteral("   ") + Tr("Entries Found"));
    events.MaxProgress(ulong(total));
    events.Progress(0);
    m_clock.start();
    NtfsFileTyping::UnitWalker walker;
    walker.UnitBytes = cb;
    // Here the index is a cluster. Clusters in use are passed over, so a file's end is sought
    // through free clusters alone, and only the first sector of each is read into out.
    walker.Next = [this, &free, total, ss](quint64 *index, unsigned char *out) {
        quint64 next = 0;
        if (!free.NextFree(*index + 1, &next) || next >= total)
            return false;
        m_volume.ReadRobust(next * m_volume.ClusterBytes(), out, ss);
        *index = next;
        return true;
    };
    m_typing.BeginSweep(m_volume, QString());
    SignatureSweepEngine &engine = m_typing.Engine();
    const NtfsVolume::UnreadFn unread = UnreadNotes(engine, m_volume);
    quint64 cur = 0;
    while (cur < total && !m_publisher.Aborted()) {
        quint64 first = 0;
        if (!free.NextFree(cur, &first) || first >= total)
            break;
        // Starts at the chunk boundary below the next free cluster, unless that would go back
        // before cur. With 256 clusters per chunk and the next free one at 700, cur = 0 moves to
        // 512, but cur = 600 stays.
        cur = first - first % perChunk >= cur ? first - first % perChunk : cur;
        if (ProgressDue()) {
            const quint64 elapsed = quint64(m_clock.elapsed() / 1000);
            // At cluster 0 there is nothing to estimate from, and the division would be by zero.
            // Later, 30 seconds for 1000 of 4000 clusters gives 90 seconds left.
            const QString done = cur ? ScanTimeText::Format(elapsed, Tr("elapsed")) : QString();
            const QString left = cur ? ScanTimeText::Format(
                                           quint64(double(elapsed) * double(total - cur) / double(cur)), Tr("left"))
                                     : QString();
            events.Progress(ulong(cur));
            events.Stage(Tr("Reading Cluster") + QLatin1Char(' ') + QString::number(cur) + QStringLiteral("  ")
                             + Tr("of") + QStringLiteral("  ") + QString::number(total),
                         done, left);
        }
        const quint64 count = qMin<quint64>(perChunk, total - cur);
        if (probe && probe->NoneIn(cur, cur + count, free)) {
            cur += count;
            continue;
        }
        // The chunk goes to the recognisers' read-ahead: a find inside it is read from memory.
        unsigned char *buffer = engine.ChunkBuffer(m_volume.StartSector() * ss + cur * cb, size_t(count * cb));
        m_volume.ReadRobust(cur * cb, buffer, quint32(count * cb), unread);
        // Clusters may reach past the volume's last byte, so only the part inside is published;
        // the comparison keeps the subtraction from wrapping.
        engine.PublishChunk(qMin<quint64>(count * cb, m_volume.Bytes() > cur * cb ? m_volume.Bytes() - cur * cb : 0));
        quint64 k = 0;
        while (k < count) {
            quint64 c = 0;
            // Clusters in use were read with the chunk but are jumped over here, so none of them
            // is taken for the start of a file.
            if (!free.NextFree(cur + k, &c) || c >= cur + count)
                break;
            k = c - cur;
            NtfsFind find;
            const quint64 sector = m_volume.StartSector() + c * spc;
            if (m_typing.CheckFileHeader(buffer + size_t(k) * cb, sector, c, walker, m_volume, &find)
                && find.Record.Size > 0) {
                m_finds.Add(find, c);
                if (find.Skip) {
                    // No 1 is taken off here, because the continue bypasses the ++k below.
                    k += engine.UnitsUpToUnread(sector * ss, UnitsOf(find.Record.Size, cb), cb);
                    continue;
                }
            }
            ++k;
        }
        // k exceeds count when a find reaches past the chunk: a step of 20 clusters at k = 250 of
        // 256 moves cur on by 270.
        cur += k > count ? k : count;
    }
    m_typing.EndSweep();
    m_publisher.FlushProgress();
    events.Progress(ulong(total));
}
