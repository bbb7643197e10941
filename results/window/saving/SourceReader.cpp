/*
 * Reads sectors from a device into the caller's buffer and puts zeros where nothing could be read,
 * so a bad sector does not end a copy. Read tries the whole request in one call and goes sector by
 * sector when that falls short; the Outcome tells how much really came from the device.
 */
#include "results/window/saving/SourceReader.h"

#include "device/ReadDeviceSectors.h"

#include <cstring>

SourceReader::SourceReader(const QString &devicePath, quint32 sectorBytes)
    : m_devicePath(devicePath)
    , m_sectorBytes(sectorBytes ? sectorBytes : 512)
{
}

SourceReader::Outcome SourceReader::Read(quint64 sector, char *buffer, quint32 byteCount) const
{
    std::memset(buffer, 0, byteCount);
    Outcome out;
    if (byteCount == 0)
        return out;
    const int n = ReadDeviceSectors(m_devicePath, sector, buffer, byteCount);
    if (n >= 0 && quint32(n) == byteCount) {
        out.BytesFromDevice = byteCount;
        return out;
    }
    if (n == 0) {
        // Nothing at all: past the end, or the first sector is bad. One
        // sector decides which.
        return ReadSectorBySector(sector, buffer, byteCount);
    }
    // A failed or short chunk: read it again sector by sector.
    std::memset(buffer, 0, byteCount);
    return ReadSectorBySector(sector, buffer, byteCount);
}

// A negative result is a bad sector: it becomes zeros and the reading goes on. Zero or a short
// count is the end of the device. Four 512-byte sectors with the second one bad give
// BytesFromDevice 1536 and BadSectors 1. After a short count the rest of the buffer is still zero
// from Read.
SourceReader::Outcome SourceReader::ReadSectorBySector(quint64 sector, char *buffer, quint32 byteCount) const
{
    Outcome out;
    quint32 done = 0;
    while (done < byteCount) {
        const quint32 want = qMin(m_sectorBytes, byteCount - done);
        const int n = ReadDeviceSectors(m_devicePath, sector, buffer + done, want);
        if (n == 0) {
            out.EndOfDevice = true;
            std::memset(buffer + done, 0, byteCount - done);
            break;
        }
        if (n < 0) {
            std::memset(buffer + done, 0, want);
            ++out.BadSectors;
        } else {
            out.BytesFromDevice += quint32(n);
            if (quint32(n) < want) {
                out.EndOfDevice = true;
                break;
            }
        }
        done += want;
        ++sector;
    }
    return out;
}
