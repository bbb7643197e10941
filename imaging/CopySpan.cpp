/*
 * Derives a half-open range of copy sectors from a record: a disk runs from zero to its byte size,
 * a volume has its start and end scaled separately through bytes.
 */
#include "imaging/CopySpan.h"

#include "imaging/ImageTrailerBuilder.h"

namespace {

// sectors x sectorSize / copyLength, saturating instead of wrapping on
// values no disk has.
quint64 ToCopySectors(quint64 sectors, quint32 sectorSize, quint32 copyLength)
{
    quint64 bytes = 0;
    if (__builtin_mul_overflow(sectors, quint64(sectorSize), &bytes))
        return ~quint64(0) / copyLength;
    return bytes / copyLength;
}

} // namespace

CopySpan CopySpan::Of(const VOLUMEINFO &record)
{
    const quint32 copyLength = ImageTrailerBuilder::SectorLengthFor(record);
    CopySpan span;
    if (record.ParentNumber == 0) {
        span.End = record.SizeBytes / copyLength;
        return span;
    }
    // A sector size of 0 would turn both ends into 0 and leave the span empty.
    const quint32 sectorSize = record.SectorSize != 0 ? record.SectorSize : 512;
    quint64 end = 0;
    if (__builtin_add_overflow(record.StartSector, record.SectorCount, &end))
        end = ~quint64(0);
    // With 512-byte copy sectors, start 2048 on a 4096-byte-sector disk becomes 2048 x 4096 / 512
    // = 16384.
    span.Start = ToCopySectors(record.StartSector, sectorSize, copyLength);
    span.End = ToCopySectors(end, sectorSize, copyLength);
    return span;
}
