#include "fs/common/VolumeIo.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <cstring>
#include <vector>

namespace {

quint64 MulClamped(quint64 a, quint64 b)
{
    quint64 out = 0;
    return __builtin_mul_overflow(a, b, &out) ? ~quint64(0) : out;
}

} // namespace

VolumeIo::VolumeIo(const QString &devicePath, quint32 deviceSectorSize, quint64 startSector, quint64 endSector,
                   ByteReadFn read)
    : m_path(devicePath)
    , m_sectorSize(deviceSectorSize >= 512 && deviceSectorSize <= 65536 ? deviceSectorSize : 512)
    , m_startSector(startSector)
    , m_endSector(endSector > startSector ? endSector : startSector)
    , m_read(std::move(read))
{
    m_startByte = MulClamped(m_startSector, m_sectorSize);
    const quint64 endByte = MulClamped(m_endSector, m_sectorSize);
    m_volumeBytes = endByte > m_startByte ? endByte - m_startByte : 0;
    m_reader = MakeReader();
}

RobustReader VolumeIo::MakeReader() const
{
    const QString path = m_path;
    RobustReader::ReadFn read;
    RobustReader::ProbeFn probe;
    RobustReader::ReadFn pastCache;
    QString source; // the gate's path: what is known of it is shared
    if (m_read) {
        read = m_read;
        // No way past a cache: the sector is read as usual.
        const quint32 ss = m_sectorSize;
        probe = [read, ss](quint64 offset) {
            std::vector<char> sector(ss);
            return read(offset / ss * ss, sector.data(), ss);
        };
    } else {
        source = path;
        // The gate as installed at the time of each read.
        read = [path](quint64 offset, void *buffer, size_t count) {
            return CurrentSectorSource()->ReadAt(path, offset, buffer, count);
        };
        probe = [path](quint64 offset) { return RobustReader::UncachedProbe(CurrentSectorSource(), path)(offset); };
        if (CurrentSectorSource()->ReadsThroughCache(path))
            pastCache = [path](quint64 offset, void *buffer, size_t count) {
                return CurrentSectorSource()->ReadUncached(path, offset, buffer, count);
            };
    }
    return RobustReader(std::move(read), std::move(probe), m_sectorSize, m_startByte + m_volumeBytes,
                        &g_AbortRequested, source, std::move(pastCache));
}

VolumeIo::Outcome VolumeIo::Read(quint64 offset, void *buffer, size_t length,
                                 const RobustReader::UnreadFn &unread) const
{
    Outcome out;
    out.Requested = length;
    if (!buffer || length == 0)
        return out;
    auto *bytes = static_cast<unsigned char *>(buffer);
    if (offset >= m_volumeBytes) {
        std::memset(buffer, 0, length);
        return out;
    }
    out.InVolume = qMin<quint64>(length, m_volumeBytes - offset);
    // Zeros past the volume; what lies inside it the robust read fills.
    std::memset(bytes + out.InVolume, 0, size_t(length - out.InVolume));
    const quint64 start = m_startByte;
    const RobustReader::UnreadFn told =
        unread ? RobustReader::UnreadFn([&unread, start](quint64 at, quint64 n) { unread(at - start, n); })
               : RobustReader::UnreadFn();
    const RobustReader::Result r = m_reader.Read(m_startByte + offset, bytes, size_t(out.InVolume), told);
    out.FromDevice = r.FromSource;
    out.UnreadBytes = r.UnreadBytes;
    out.BadSectors = quint32(qMin<quint64>(r.FailedUnits, 0xffffffffu));
    out.Stopped = r.Stopped;
    out.SourceLost = r.SourceLost;
    return out;
}

VolumeIo::Outcome VolumeIo::ReadAbsolute(quint64 deviceOffset, void *buffer, size_t length,
                                         const RobustReader::UnreadFn &unread) const
{
    if (deviceOffset < m_startByte) {
        Outcome out;
        out.Requested = length;
        if (buffer && length)
            std::memset(buffer, 0, length);
        return out;
    }
    const quint64 start = m_startByte;
    const RobustReader::UnreadFn told =
        unread ? RobustReader::UnreadFn([&unread, start](quint64 at, quint64 n) { unread(start + at, n); })
               : RobustReader::UnreadFn();
    return Read(deviceOffset - m_startByte, buffer, length, told);
}
