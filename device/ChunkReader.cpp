#include "device/ChunkReader.h"

#include "device/ReadDeviceSectors.h"

#include <cstring>

ChunkReader::ChunkReader(const QString &devicePath, quint32 sectorSize)
    : m_path(devicePath), m_sectorSize(sectorSize)
{
}

ChunkReader::Result ChunkReader::Read(quint64 sector, quint32 count, unsigned char *buffer) const
{
    Result result;
    if (count == 0)
        return result;
    const quint64 bytes = quint64(count) * m_sectorSize;
    const int n = ReadDeviceSectors(m_path, sector, buffer, quint32(bytes));
    // On optical media a good read reports the raw sector count (2352), more
    // than the 2048 data bytes asked for. A good read filled the buffer.
    if (n >= 0 && quint64(n) >= bytes) {
        result.Sectors = count;
        return result;
    }
    if (n == 0) {
        std::memset(buffer, 0, bytes);
        result.EndOfDevice = true;
        return result;
    }
    // A failed or short request: find out sector by sector what is there.
    std::memset(buffer, 0, bytes);
    result = ReadSingly(sector, count, buffer);
    // Nothing readable because the device or file is gone: that is its end,
    // not a damaged stretch to be read as zeros.
    unsigned char probe = 0;
    if (result.Unreadable == count && ReadDeviceSectors(m_path, 0, &probe, 0) < 0) {
        result = Result();
        result.EndOfDevice = true;
    }
    return result;
}

ChunkReader::Result ChunkReader::ReadSingly(quint64 sector, quint32 count, unsigned char *buffer) const
{
    Result result;
    for (quint32 k = 0; k < count; ++k) {
        if (g_AbortRequested) {
            result.EndOfDevice = true;
            return result;
        }
        unsigned char *at = buffer + quint64(k) * m_sectorSize;
        const int n = ReadDeviceSectors(m_path, sector + k, at, m_sectorSize);
        if (n < 0) {
            std::memset(at, 0, m_sectorSize);
            ++result.Unreadable;
            result.Sectors = k + 1;
            continue;
        }
        if (quint32(n) < m_sectorSize) {
            // The end of the device: a partly read sector still counts.
            std::memset(at + n, 0, m_sectorSize - quint32(n));
            result.Sectors = n > 0 ? k + 1 : k;
            result.EndOfDevice = true;
            return result;
        }
        result.Sectors = k + 1;
    }
    return result;
}
