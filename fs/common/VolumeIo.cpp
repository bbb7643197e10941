#include "fs/common/VolumeIo.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <cstring>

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
}

qint64 VolumeIo::ReadAt(quint64 deviceOffset, void *buffer, size_t count) const
{
    if (m_read)
        return m_read(deviceOffset, buffer, count);
    return CurrentSectorSource()->ReadAt(m_path, deviceOffset, buffer, count);
}

VolumeIo::Outcome VolumeIo::Read(quint64 offset, void *buffer, size_t length) const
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
    // Zeros past the volume; what lies inside it the reads below fill.
    std::memset(bytes + out.InVolume, 0, size_t(length - out.InVolume));
    const quint64 at = m_startByte + offset;
    const qint64 n = ReadAt(at, bytes, size_t(out.InVolume));
    if (n >= 0 && quint64(n) >= out.InVolume) {
        out.FromDevice = out.InVolume;
        return out;
    }
    std::memset(bytes, 0, size_t(out.InVolume));
    out.FromDevice = ReadSingly(at, bytes, out.InVolume, &out.BadSectors);
    return out;
}

VolumeIo::Outcome VolumeIo::ReadAbsolute(quint64 deviceOffset, void *buffer, size_t length) const
{
    if (deviceOffset < m_startByte) {
        Outcome out;
        out.Requested = length;
        if (buffer && length)
            std::memset(buffer, 0, length);
        return out;
    }
    return Read(deviceOffset - m_startByte, buffer, length);
}

// Reads the range one device sector at a time (the first and last pieces
// cut to the range); returns the bytes that came from the device.
quint64 VolumeIo::ReadSingly(quint64 deviceOffset, unsigned char *buffer, quint64 length, quint32 *bad) const
{
    quint64 got = 0;
    quint64 done = 0;
    while (done < length) {
        const quint64 at = deviceOffset + done;
        const quint64 toBoundary = m_sectorSize - at % m_sectorSize;
        const quint64 piece = qMin<quint64>(toBoundary, length - done);
        const qint64 n = ReadAt(at, buffer + done, size_t(piece));
        if (n < 0) {
            std::memset(buffer + done, 0, size_t(piece));
            ++*bad;
        } else {
            got += quint64(n);
            if (quint64(n) < piece)
                break; // the end of the device
        }
        done += piece;
    }
    return got;
}
