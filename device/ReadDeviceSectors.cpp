/*
 * Turns sector numbers into byte offsets and reads them from the installed source, either as plain
 * sectors of g_SectorSize bytes or as the data part of raw optical sectors. The source sits in one
 * slot behind a mutex; a read copies the shared pointer out and works without the lock, so a
 * source replaced meanwhile lives until that read is done. The functions built for RobustReader
 * take byte offsets in the caller's sector size, reduce them to a sector number and, on plain
 * media, scale that by g_SectorSize as it stands at each call.
 */
#include "device/ReadDeviceSectors.h"

#include "device/DiskSurvey.h"
#include "device/RobustReader.h"
#include "device/UnansweringDisks.h"
#include "platform/SectorSource.h"

#include <QMutex>
#include <QMutexLocker>

#include <climits>
#include <cstring>
#include <vector>

std::atomic<quint32> g_SectorSize{512};
std::atomic<bool> g_OpticalMedia{false};
std::atomic<bool> g_AbortRequested{false};

namespace {

QMutex g_sourceMutex;

// Stands in while no backend is installed: nothing can be opened.
class NoSectorSource : public SectorSource
{
public:
    qint64 ReadAt(const QString &, quint64, void *, size_t) override { return -1; }
};

// Callers hold g_sourceMutex while they use the reference. The slot is filled at the first call
// and never left null, so the result of CurrentSectorSource is used untested.
std::shared_ptr<SectorSource> &SourceSlot()
{
    static std::shared_ptr<SectorSource> source = std::make_shared<NoSectorSource>();
    return source;
}

// Byte offset of a sector; false when it does not fit in 64 bits.
bool ByteOffset(quint64 sector, quint32 sectorSize, quint64 *offset)
{
    // With 512-byte sectors, sector 2^55 - 1 still fits, while sector 2^55 would start at 2^64 and
    // gives false.
    return !__builtin_mul_overflow(sector, quint64(sectorSize), offset);
}

int ReadPlain(SectorSource &source, const QString &path, quint64 sector, void *buffer, quint32 byteCount)
{
    quint64 offset = 0;
    if (!ByteOffset(sector, g_SectorSize.load(), &offset))
        return source.ReadAt(path, 0, buffer, 0) < 0 ? -1 : 0; // far past any end
    return int(source.ReadAt(path, offset, buffer, byteCount));
}

// Only the last raw read is reported: 5000 bytes take 2048, 2048 and 904 from three raw sectors
// and return the third read's count, so an earlier sector that failed shows only as zeros in the
// buffer.
int ReadOptical(SectorSource &source, const QString &path, quint64 sector, void *buffer, quint32 byteCount)
{
    if (byteCount == 0 || g_AbortRequested)
        return 0;
    unsigned char *out = static_cast<unsigned char *>(buffer);
    std::vector<unsigned char> raw(OpticalRawSectorSize);
    quint32 remaining = byteCount;
    quint64 s = sector;
    for (;;) {
        // Cleared for each sector, or a failed or short read would hand out the data of the sector
        // before.
        std::fill(raw.begin(), raw.end(), 0);
        quint64 offset = 0;
        qint64 n = 0;
        if (ByteOffset(s, OpticalRawSectorSize, &offset))
            n = source.ReadAt(path, offset, raw.data(), raw.size());
        const quint32 take = qMin(remaining, OpticalDataSize);
        std::memcpy(out, raw.data() + OpticalDataOffset, take);
        remaining -= take;
        if (remaining == 0 || g_AbortRequested)
            return int(n);
        out += take;
        ++s;
    }
}

} // namespace

void SetSectorSource(std::shared_ptr<SectorSource> source)
{
    // Held until the forgetting below is done, so nobody gets the new source before the old
    // knowledge is gone. QMutex is not recursive: none of the calls below may ask for
    // CurrentSectorSource, or they would wait forever.
    QMutexLocker lock(&g_sourceMutex);
    SourceSlot() = source ? std::move(source) : std::make_shared<NoSectorSource>();
    // The paths are served by another gate now: nothing known of them holds.
    RobustReader::ForgetSources();
    DiskSurvey::Instance().Forget();
    UnansweringDisks::Instance().ForgetAll();
}

std::shared_ptr<SectorSource> CurrentSectorSource()
{
    QMutexLocker lock(&g_sourceMutex);
    return SourceSlot();
}

int ReadDeviceSectors(const QString &path, quint64 sector, void *buffer, quint32 byteCount)
{
    if (!buffer && byteCount != 0)
        return -1;
    if (byteCount > quint32(INT_MAX))
        return -1; // the count could not be returned
    std::shared_ptr<SectorSource> source = CurrentSectorSource();
    if (g_OpticalMedia)
        return ReadOptical(*source, path, sector, buffer, byteCount);
    return ReadPlain(*source, path, sector, buffer, byteCount);
}

RobustReader::PlacedReadFn DeviceSectorsRead(const QString &path, quint32 sectorSize)
{
    const quint32 ss = sectorSize ? sectorSize : 512;
    return [path, ss](quint64 offset, void *buffer, size_t count, quint64 *readWell) -> qint64 {
        *readWell = SectorSource::FailureNotPlaced;
        if (count > size_t(INT_MAX))
            return -1; // the count could not be returned
        // The caller's sector size and g_SectorSize may differ: with ss 512 and g_SectorSize 4096,
        // offset 1024 is sector 2, read at byte 8192. A remainder is dropped, so offsets should be
        // multiples of ss.
        const quint64 sector = offset / ss;
        if (g_OpticalMedia)
            return ReadDeviceSectors(path, sector, buffer, quint32(count));
        std::shared_ptr<SectorSource> source = CurrentSectorSource();
        quint64 byteOffset = 0;
        if (!ByteOffset(sector, g_SectorSize.load(), &byteOffset))
            return source->ReadAt(path, 0, buffer, 0) < 0 ? -1 : 0; // far past any end
        return source->ReadUpToFailure(path, byteOffset, buffer, count, readWell);
    };
}

RobustReader::ReadFn DeviceSectorsPastCache(const QString &path, quint32 sectorSize)
{
    // Unlike DeviceSectorsRead, which asks for the source at each read, the function returned
    // keeps the source installed now. A sectorSize of 0 gives none here, which also keeps the
    // division below from dividing by zero.
    std::shared_ptr<SectorSource> source = CurrentSectorSource();
    if (g_OpticalMedia || sectorSize == 0 || !source->ReadsThroughCache(path))
        return {};
    return [source, path, sectorSize](quint64 offset, void *buffer, size_t count) -> qint64 {
        quint64 byteOffset = 0;
        // Tested again because the flag may have been set since this function was made.
        if (g_OpticalMedia || count > size_t(INT_MAX))
            return -1;
        if (!ByteOffset(offset / sectorSize, g_SectorSize.load(), &byteOffset))
            return 0; // far past any end
        return source->ReadUncached(path, byteOffset, buffer, count);
    };
}

RobustReader::CachedFn DeviceSectorsCached(const QString &path, quint32 sectorSize)
{
    std::shared_ptr<SectorSource> source = CurrentSectorSource();
    if (g_OpticalMedia || sectorSize == 0 || !source->ReadsThroughCache(path))
        return {};
    return [source, path, sectorSize](quint64 offset, size_t count) -> quint64 {
        quint64 byteOffset = 0;
        // An offset inside a sector would be rounded down and the answer given for other bytes, so
        // it counts as nothing cached.
        if (g_OpticalMedia || offset % sectorSize != 0
            || !ByteOffset(offset / sectorSize, g_SectorSize.load(), &byteOffset))
            return 0;
        return source->CachedBytes(path, byteOffset, count);
    };
}

int ReadDeviceSectorsUtf16(const ushort *path, quint64 sector, void *buffer, quint32 byteCount)
{
    QString text;
    if (path) {
        qsizetype n = 0;
        // The bound is tested before the unit is looked at, so a field filled with 128 units and
        // no zero is not read past its end.
        while (n < 128 && path[n] != 0)
            ++n;
        text = QString(reinterpret_cast<const QChar *>(path), n);
    }
    return ReadDeviceSectors(text, sector, buffer, byteCount);
}
