#include "fs/ntfs/NtfsVolume.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <cstring>
#include <limits>
#include <vector>

NtfsVolume::NtfsVolume(SectorReadFn read, quint32 sectorBytes, quint64 startSector, quint64 sectorCount)
    : m_read(std::move(read)), m_sectorBytes(sectorBytes), m_start(startSector), m_sectors(sectorCount)
{
    if (m_sectorBytes == 0 || m_sectors > std::numeric_limits<quint64>::max() / m_sectorBytes)
        m_sectors = 0;
    m_bytes = m_sectors * m_sectorBytes;
    MakeRobust({});
}

void NtfsVolume::MakeRobust(RobustReader::ProbeFn probe, const QString &sourcePath)
{
    if (!IsOpen()) {
        m_robust = RobustReader();
        return;
    }
    const SectorReadFn read = m_read;
    const quint32 ss = m_sectorBytes;
    if (!probe) {
        probe = [read, ss](quint64 offset) -> qint64 {
            std::vector<unsigned char> sector(ss);
            return read(offset / ss, sector.data(), ss);
        };
    }
    // Byte offsets of the device; the reader counts its sectors.
    RobustReader::PlacedReadFn bytes = [read, ss](quint64 offset, void *buffer, size_t count,
                                                  quint64 *readWell) -> qint64 {
        *readWell = SectorSource::FailureNotPlaced;
        return read(offset / ss, buffer, quint32(count));
    };
    quint64 end = 0;
    if (__builtin_add_overflow(m_start, m_sectors, &end) || __builtin_mul_overflow(end, quint64(ss), &end))
        end = ~quint64(0);
    // Through the gate (a source path, read by GateReader): a read that
    // fails through its cache is split from where it failed, past it.
    RobustReader::ReadFn pastCache;
    if (!sourcePath.isEmpty()) {
        bytes = [sourcePath, ss](quint64 offset, void *buffer, size_t count, quint64 *readWell) -> qint64 {
            return CurrentSectorSource()->ReadUpToFailure(sourcePath, offset / ss * ss, buffer, count, readWell);
        };
        const RobustReader::ReadFn uncached = RobustReader::UncachedRead(CurrentSectorSource(), sourcePath);
        if (uncached)
            pastCache = [uncached, ss](quint64 offset, void *buffer, size_t count) {
                return uncached(offset / ss * ss, buffer, count);
            };
    }
    m_robust = RobustReader(std::move(bytes), std::move(probe), ss, end, &g_AbortRequested, sourcePath,
                            std::move(pastCache));
}

RobustReader::ProbeFn NtfsVolume::GateProbe(const QString &path)
{
    return RobustReader::UncachedProbe(CurrentSectorSource(), path);
}

void NtfsVolume::SetProbe(RobustReader::ProbeFn probe, const QString &sourcePath)
{
    MakeRobust(std::move(probe), sourcePath);
}

SectorReadFn NtfsVolume::GateReader(const QString &path, quint32 sectorBytes)
{
    std::shared_ptr<SectorSource> source = CurrentSectorSource();
    return [source, path, sectorBytes](quint64 sector, void *buffer, quint32 byteCount) -> int {
        quint64 offset = 0;
        if (__builtin_mul_overflow(sector, quint64(sectorBytes), &offset))
            return 0;
        return int(source->ReadAt(path, offset, buffer, byteCount));
    };
}

NtfsVolume::DataFinder NtfsVolume::GateDataFinder(const QString &path)
{
    std::shared_ptr<SectorSource> source = CurrentSectorSource();
    return [source, path](quint64 offset, quint64 *dataStart, quint64 *dataEnd) {
        return source->FindData(path, offset, dataStart, dataEnd);
    };
}

bool NtfsVolume::FindData(quint64 offset, quint64 *dataStart, quint64 *dataEnd) const
{
    if (!m_findData || !dataStart || !dataEnd || offset >= m_bytes)
        return false;
    // The volume lies inside the device (m_bytes fits past the first sector).
    quint64 base = 0;
    if (__builtin_mul_overflow(m_start, quint64(m_sectorBytes), &base) || base > ~quint64(0) - m_bytes)
        return false;
    quint64 start = 0;
    quint64 end = 0;
    if (!m_findData(base + offset, &start, &end) || start < base + offset || end < start)
        return false;
    // Back to volume offsets, cut at the volume's end.
    *dataStart = qMin(start - base, m_bytes);
    *dataEnd = qMin(end - base, m_bytes);
    if (*dataEnd == *dataStart && *dataStart < m_bytes)
        return false; // an empty stretch inside the volume says nothing
    return true;
}

void NtfsVolume::SetGeometry(const NtfsGeometry &geometry)
{
    m_geometry = geometry;
    m_clusters = geometry.ClusterBytes ? m_bytes / geometry.ClusterBytes : 0;
    // The file system's own count, when it states one inside the volume.
    const quint64 stated = geometry.ClusterBytes ? geometry.TotalSectors / qMax<quint32>(1, geometry.SectorsPerCluster) : 0;
    if (stated != 0 && stated < m_clusters)
        m_clusters = stated;
    m_fileSystemClusters = qMax(m_clusters, stated);
}

quint32 NtfsVolume::SectorsPerCluster() const
{
    if (m_sectorBytes == 0 || m_geometry.ClusterBytes < m_sectorBytes)
        return 1;
    return m_geometry.ClusterBytes / m_sectorBytes;
}

bool NtfsVolume::Answers() const
{
    return IsOpen() && m_robust.SourceAnswers();
}

bool NtfsVolume::KnownToFail(quint64 offset, quint64 length) const
{
    quint64 base = 0;
    if (!IsOpen() || offset >= m_bytes || __builtin_mul_overflow(m_start, quint64(m_sectorBytes), &base)
        || base > ~quint64(0) - offset)
        return false;
    return m_robust.KnownToFail(base + offset, qMin(length, m_bytes - offset));
}

int NtfsVolume::ReadDeviceSectors(quint64 sector, void *buffer, quint32 byteCount) const
{
    return m_read ? m_read(sector, buffer, byteCount) : -1;
}

NtfsVolume::ReadResult NtfsVolume::Read(quint64 offset, void *buffer, quint32 count) const
{
    return ReadAligned(offset, static_cast<unsigned char *>(buffer), count, false);
}

NtfsVolume::ReadResult NtfsVolume::ReadRobust(quint64 offset, void *buffer, quint32 count,
                                              const UnreadFn &unread) const
{
    return ReadAligned(offset, static_cast<unsigned char *>(buffer), count, true, unread);
}

// Reads whole device sectors covering [offset, offset + count) of the volume
// and hands out the bytes asked for.
NtfsVolume::ReadResult NtfsVolume::ReadAligned(quint64 offset, unsigned char *out, quint32 count,
                                               bool robust, const UnreadFn &unread) const
{
    ReadResult total;
    if (!out)
        return total;
    // Each byte is written once: by the device, or as a zero where the
    // device gives nothing (past the volume, a short or failed read).
    const quint32 want = !IsOpen() || offset >= m_bytes ? 0 : quint32(qMin<quint64>(count, m_bytes - offset));
    std::memset(out + want, 0, count - want);
    if (robust && IsOpen() && want < count) {
        // Past the end of a copy shorter than its file system, where the
        // MFT's last runs may lie: bytes the device never gave.
        total.UnreadBytes = count - want;
        if (unread)
            unread(offset + want, count - want);
    }
    const quint32 ss = m_sectorBytes;
    quint64 pos = offset;
    quint32 done = 0;
    std::vector<unsigned char> scratch;
    while (done < want) {
        const quint64 first = pos / ss;
        const quint32 skip = quint32(pos % ss);
        const quint32 piece = qMin<quint32>(want - done, MaxRequestBytes - skip);
        const quint32 sectors = quint32((quint64(skip) + piece + ss - 1) / ss);
        const bool direct = skip == 0 && piece % ss == 0;
        unsigned char *target = out + done;
        if (!direct) {
            scratch.assign(size_t(sectors) * ss, 0);
            target = scratch.data();
        }
        const quint32 bytes = sectors * ss;
        ReadResult part;
        if (robust) {
            // The robust read; of what it leaves as zeros, only the bytes
            // asked for count.
            struct Wanted
            {
                quint64 from, to, unread;
            } w{(m_start + first) * ss + skip, (m_start + first) * ss + skip + piece, 0};
            Wanted *wp = &w;
            const quint64 volumeAt = pos; // the volume offset of wp->from
            const RobustReader::Result r = m_robust.Read(
                (m_start + first) * ss, target, bytes, [wp, volumeAt, &unread](quint64 at, quint64 length) {
                    const quint64 from = qMax(at, wp->from);
                    const quint64 to = qMin(at + length, wp->to);
                    if (to <= from)
                        return;
                    wp->unread += to - from;
                    if (unread)
                        unread(volumeAt + (from - wp->from), to - from);
                });
            part.Bytes = quint32(r.FromSource);
            part.BadSectors = quint32(r.FailedUnits);
            part.Failed = r.FailedUnits > 0;
            total.UnreadBytes += quint32(w.unread);
            total.Stopped = total.Stopped || r.Stopped;
            total.SourceLost = total.SourceLost || r.SourceLost;
        } else {
            // One request, judged with the robust reads and never asked
            // again where it failed (what came before the failure is kept).
            const RobustReader::Result r = m_robust.ReadOnce((m_start + first) * ss, target, bytes);
            part.Failed = r.FailedUnits > 0 || r.SourceLost;
            part.Bytes = quint32(r.FromSource);
        }
        if (!direct)
            std::memcpy(out + done, scratch.data() + skip, piece);
        total.Failed = total.Failed || part.Failed;
        total.BadSectors += part.BadSectors;
        total.Bytes += quint32(qMin<quint64>(piece, part.Bytes > skip ? part.Bytes - skip : 0));
        done += piece;
        pos += piece;
    }
    return total;
}
