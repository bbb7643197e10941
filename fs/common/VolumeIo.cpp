/*
 * Turns volume offsets into device offsets and hands the part of a range inside the volume to a
 * robust reader. The constructor fixes the byte bounds and builds that reader; Read, ReadOnce and
 * ReadAbsolute all end in ReadIn, which zeroes what lies past the volume, picks split or single
 * reading, and translates the reader's result into an Outcome.
 */
#include "fs/common/VolumeIo.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <cstring>
#include <vector>

namespace {

quint64 MulClamped(quint64 a, quint64 b)
{
    quint64 out = 0;
    // A product too large for 64 bits becomes the largest value, so an absurd sector number cannot
    // wrap round to a small byte offset.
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
    // Built last, because MakeReader uses the sector size, byte bounds and read function set
    // above.
    m_reader = MakeReader();
}

RobustReader VolumeIo::MakeReader() const
{
    const quint64 end = m_startByte + m_volumeBytes;
    if (!m_read)
        return RobustReader::OfGate(m_path, m_sectorSize, end, &g_AbortRequested);
    // A read function of the caller's: no way past a cache, and the sector
    // is read as usual by the probe; what is known stays with this reader.
    const ByteReadFn read = m_read;
    const quint32 ss = m_sectorSize;
    // Captures copies rather than this, so the probe does not depend on where this object lives.
    // The offset is rounded down to its sector: with 512-byte sectors, 1300 probes from 1024.
    RobustReader::ProbeFn probe = [read, ss](quint64 offset) {
        std::vector<char> sector(ss);
        return read(offset / ss * ss, sector.data(), ss);
    };
    return RobustReader(read, std::move(probe), m_sectorSize, end, &g_AbortRequested);
}

VolumeIo::Outcome VolumeIo::Read(quint64 offset, void *buffer, size_t length,
                                 const RobustReader::UnreadFn &unread, RobustReader::Ask ask) const
{
    return ReadIn(offset, buffer, length, unread,
                  ask == RobustReader::Ask::PastCache ? Way::SplitPastCache : Way::Split);
}

VolumeIo::Outcome VolumeIo::ReadOnce(quint64 offset, void *buffer, size_t length,
                                     const RobustReader::UnreadFn &unread, RobustReader::Ask ask) const
{
    return ReadIn(offset, buffer, length, unread,
                  ask == RobustReader::Ask::PastCache ? Way::OncePastCache : Way::Once);
}

VolumeIo::Outcome VolumeIo::ReadIn(quint64 offset, void *buffer, size_t length,
                                   const RobustReader::UnreadFn &unread, Way way) const
{
    Outcome out;
    out.Requested = length;
    if (!buffer || length == 0)
        return out;
    auto *bytes = static_cast<unsigned char *>(buffer);
    // Tested before the subtraction below, which would wrap for an offset past the end.
    if (offset >= m_volumeBytes) {
        std::memset(buffer, 0, length);
        return out;
    }
    // For a volume of 1024 bytes, 100 bytes asked at offset 1000 give 24 inside it and 76 zeros.
    out.InVolume = qMin<quint64>(length, m_volumeBytes - offset);
    // Zeros past the volume; what lies inside it the robust read fills.
    std::memset(bytes + out.InVolume, 0, size_t(length - out.InVolume));
    const quint64 start = m_startByte;
    // The reader reports device offsets; the caller's function gets them relative to the volume's
    // start. Capturing unread by reference holds because told is used only during this call.
    const RobustReader::UnreadFn told =
        unread ? RobustReader::UnreadFn([&unread, start](quint64 at, quint64 n) { unread(at - start, n); })
               : RobustReader::UnreadFn();
    const bool split = way == Way::Split || way == Way::SplitPastCache;
    const RobustReader::Ask ask = way == Way::SplitPastCache || way == Way::OncePastCache
                                      ? RobustReader::Ask::PastCache
                                      : RobustReader::Ask::ThroughCache;
    const RobustReader::Result r =
        split ? m_reader.Read(m_startByte + offset, bytes, size_t(out.InVolume), told, ask)
              : m_reader.ReadOnce(m_startByte + offset, bytes, size_t(out.InVolume), told, ask);
    out.FromDevice = r.FromSource;
    out.UnreadBytes = r.UnreadBytes;
    out.BadSectors = quint32(qMin<quint64>(r.FailedUnits, 0xffffffffu));
    out.Stopped = r.Stopped;
    out.SourceLost = r.SourceLost;
    return out;
}

VolumeIo::Outcome VolumeIo::ReadAbsolute(quint64 deviceOffset, void *buffer, size_t length,
                                         const RobustReader::UnreadFn &unread, RobustReader::Ask ask) const
{
    // A range that starts before the volume is answered with zeros as a whole, and InVolume stays
    // 0.
    if (deviceOffset < m_startByte) {
        Outcome out;
        out.Requested = length;
        if (buffer && length)
            std::memset(buffer, 0, length);
        return out;
    }
    const quint64 start = m_startByte;
    // Read reports offsets from the volume's start, so the start is added back to give device
    // bytes.
    const RobustReader::UnreadFn told =
        unread ? RobustReader::UnreadFn([&unread, start](quint64 at, quint64 n) { unread(start + at, n); })
               : RobustReader::UnreadFn();
    return Read(deviceOffset - m_startByte, buffer, length, told, ask);
}
