/*
 * Turns sector-numbered reads into byte-offset reads of one RobustReader and narrows its result
 * into an Outcome. The constructor settles the sector size once, taking 512 for zero, and the
 * reader's unit and the offsets in Read both rest on it: sector 10 of 512 bytes starts at byte
 * 5120.
 */
#include "recover/SourceReader.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

SourceReader::SourceReader(const QString &devicePath, quint32 sectorBytes)
    : m_devicePath(devicePath)
    , m_sectorBytes(sectorBytes ? sectorBytes : 512)
{
    const quint32 ss = m_sectorBytes;
    // Byte offsets of the robust read are sector x sector bytes; the read
    // gate counts sectors (raw ones on optical media).
    m_reader = RobustReader(DeviceSectorsRead(devicePath, ss),
                            RobustReader::UncachedProbe(CurrentSectorSource(), devicePath), ss, ~quint64(0),
                            &g_AbortRequested, devicePath, DeviceSectorsPastCache(devicePath, ss),
                            DeviceSectorsCached(devicePath, ss));
}

SourceReader::Outcome SourceReader::Read(quint64 sector, char *buffer, quint32 byteCount) const
{
    Outcome out;
    quint64 offset = 0;
    // A product beyond 64 bits would wrap round to a low offset and read the wrong place; with
    // 512-byte sectors that begins at sector 2^55.
    if (byteCount == 0 || __builtin_mul_overflow(sector, quint64(m_sectorBytes), &offset))
        return out;
    const RobustReader::Result r = m_reader.Read(offset, buffer, byteCount, {}, RobustReader::Ask::PastCache);
    out.BytesFromDevice = quint32(r.FromSource);
    out.UnreadBytes = quint32(r.UnreadBytes);
    out.BadSectors = quint32(r.FailedUnits);
    out.EndOfDevice = r.SourceEnded;
    out.BytesBeforeEnd = quint32(r.ReadUpTo);
    out.SourceLost = r.SourceLost;
    return out;
}

bool SourceReader::Answers() const
{
    return m_reader.SourceAnswers();
}
