#include "device/ChunkReader.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <climits>
#include <cstring>
#include <vector>

ChunkReader::ChunkReader(const QString &devicePath, quint32 sectorSize)
    : m_sectorSize(sectorSize ? sectorSize : 512)
{
    const quint32 ss = m_sectorSize;
    // Byte offsets of the robust read are sector x sector size; the read
    // gate counts sectors (raw ones on optical media).
    m_reader = RobustReader(DeviceSectorsRead(devicePath, ss),
                            RobustReader::UncachedProbe(CurrentSectorSource(), devicePath), ss, ~quint64(0),
                            &g_AbortRequested, devicePath, DeviceSectorsPastCache(devicePath, ss));
}

ChunkReader::Result ChunkReader::Read(quint64 sector, quint32 count, unsigned char *buffer,
                                     const RobustReader::UnreadFn &unread) const
{
    Result result;
    quint64 offset = 0;
    if (count == 0 || __builtin_mul_overflow(sector, quint64(m_sectorSize), &offset)) {
        result.EndOfDevice = count != 0;
        return result;
    }
    const quint64 bytes = quint64(count) * m_sectorSize;
    const RobustReader::Result r = m_reader.Read(offset, buffer, size_t(bytes), unread);
    if (r.SourceLost && r.FromSource == 0) {
        // Nothing readable because the device or file is gone: that is its
        // end, not a damaged stretch to be read as zeros.
        result.EndOfDevice = true;
        result.SourceLost = true;
        return result;
    }
    // A last, partly read sector counts; a stop ends the chunk as the
    // device's end would.
    result.Sectors = quint32((r.ReadUpTo + m_sectorSize - 1) / m_sectorSize);
    result.Bytes = r.ReadUpTo;
    result.Unreadable = quint32(r.FailedUnits);
    result.EndOfDevice = r.SourceEnded || r.Stopped || r.SourceLost;
    result.SourceLost = r.SourceLost;
    return result;
}

int ChunkReader::ReadBytes(quint64 sector, unsigned char *buffer, quint32 byteCount) const
{
    if (!buffer || byteCount > quint32(INT_MAX))
        return -1;
    if (byteCount == 0)
        return 0;
    const quint32 count = quint32((quint64(byteCount) + m_sectorSize - 1) / m_sectorSize);
    const Result r = [&] {
        if (quint64(count) * m_sectorSize == byteCount)
            return Read(sector, count, buffer);
        // A last sector read whole, of which the bytes asked for are handed out.
        std::vector<unsigned char> whole(size_t(count) * m_sectorSize);
        const Result got = Read(sector, count, whole.data());
        std::memcpy(buffer, whole.data(), byteCount);
        return got;
    }();
    if (r.Sectors == 0)
        return r.EndOfDevice && !r.SourceLost ? 0 : -1;
    // A last sector the device ends in gives only its bytes.
    return int(qMin<quint64>(r.Bytes, byteCount));
}
