#include "recover/SourceReader.h"

#include "device/ReadDeviceSectors.h"
#include "device/ChunkReader.h"

#include <cstring>
#include <vector>

SourceReader::SourceReader(const QString &devicePath, quint32 sectorBytes)
    : m_devicePath(devicePath)
    , m_sectorBytes(sectorBytes ? sectorBytes : 512)
{
}

SourceReader::Outcome SourceReader::Read(quint64 sector, char *buffer, quint32 byteCount) const
{
    Outcome out;
    if (byteCount == 0)
        return out;
    const quint32 sectors = (byteCount + m_sectorBytes - 1) / m_sectorBytes;
    if (quint64(sectors) * m_sectorBytes == byteCount) {
        // The usual case: one whole read.
        const int n = ReadDeviceSectors(m_devicePath, sector, buffer, byteCount);
        if (n >= 0 && quint32(n) >= byteCount) {
            out.BytesFromDevice = byteCount;
            return out;
        }
    }
    // The scans' chunk reader: one request, and sector by sector where it
    // fails or comes back short.
    const ChunkReader reader(m_devicePath, m_sectorBytes);
    ChunkReader::Result got;
    if (quint64(sectors) * m_sectorBytes == byteCount) {
        got = reader.Read(sector, sectors, reinterpret_cast<unsigned char *>(buffer));
    } else {
        std::vector<unsigned char> whole(size_t(sectors) * m_sectorBytes);
        got = reader.Read(sector, sectors, whole.data());
        std::memcpy(buffer, whole.data(), byteCount);
    }
    out.BadSectors = got.Unreadable;
    out.EndOfDevice = got.EndOfDevice;
    out.BytesFromDevice = quint32(qMin<quint64>(quint64(got.Sectors - got.Unreadable) * m_sectorBytes, byteCount));
    // Nothing came: damage on a source that answers, or a source that is gone
    // (the chunk reader takes a device that cannot be opened for its end).
    if (out.BytesFromDevice == 0 && (out.BadSectors > 0 || out.EndOfDevice) && !Answers())
        out.SourceLost = true;
    return out;
}

bool SourceReader::Answers() const
{
    std::vector<char> sector(m_sectorBytes);
    return ReadDeviceSectors(m_devicePath, 0, sector.data(), m_sectorBytes) > 0;
}
