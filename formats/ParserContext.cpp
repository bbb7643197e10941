/*
 * Gives a recogniser file-relative reads and searches over a device. DeviceByte turns positions
 * into device bytes, and reads, searches and the length go through Cache(), which picks the scan's
 * shared read-ahead when it covers the hit and otherwise a private one made on first use.
 * LoaderFor fills the private cache's blocks from readSectors. Set the reader, start sector and
 * bytesLeft before the first read, as the private cache is not configured again while device and
 * sector size stay the same.
 */
#include "formats/ParserContext.h"

#include "device/ReadDeviceSectors.h"
#include "formats/ByteSearch.h"

#include <cstring>

namespace {

quint64 SaturatingAdd(quint64 a, quint64 b)
{
    // Testing against the room left avoids the wrap itself: adding 10 to a value 5 below the
    // maximum gives the maximum.
    return a > ~quint64(0) - b ? ~quint64(0) : a + b;
}

// Loads a block through a plain sector reader: one read, and where that
// fails or comes back short, sector by sector to find how far the device
// reads (a failed sector marks the block failed from there).
ReadCache::LoadFn LoaderFor(const SectorReadFn &read, quint32 sectorSize)
{
    return [read, sectorSize](ReadCache::Block &block) {
        const quint64 sector = block.Start / sectorSize;
        const quint32 bytes = quint32(block.Bytes.size());
        const int n = read(sector, block.Bytes.data(), bytes);
        if (n >= 0 && quint32(n) >= bytes) {
            block.Valid = bytes;
            return;
        }
        // Discards whatever the failed read left in the buffer, so bytes that are not read again
        // stay zero.
        std::memset(block.Bytes.data(), 0, bytes);
        block.Valid = 0;
        for (quint32 k = 0; k * quint64(sectorSize) < bytes; ++k) {
            uchar *at = block.Bytes.data() + quint64(k) * sectorSize;
            const int got = read(sector + k, at, sectorSize);
            if (got < 0) {
                std::memset(at, 0, sectorSize);
                block.Failed = true;
                return;
            }
            // With 512-byte sectors, two full reads and then one of 100 bytes give Valid 1124, and
            // the block is marked as the device's end.
            if (quint32(got) < sectorSize) {
                std::memset(at + got, 0, sectorSize - quint32(got));
                block.Valid += quint32(got);
                block.EndOfDevice = true;
                return;
            }
            block.Valid += sectorSize;
        }
    };
}

} // namespace

ParserContext ParserContext::ForDevice(const QString &devicePath, quint64 startSector, quint32 sectorSize,
                                       QString *infoText)
{
    ParserContext ctx;
    ctx.devicePath = devicePath;
    ctx.startSector = startSector;
    ctx.sectorSize = sectorSize;
    ctx.readSectors = [devicePath](quint64 sector, void *buffer, quint32 byteCount) {
        return ReadDeviceSectors(devicePath, sector, buffer, byteCount);
    };
    ctx.abortRequested = [] { return g_AbortRequested.load(); };
    ctx.infoText = infoText;
    return ctx;
}

quint64 ParserContext::DeviceByte(quint64 pos) const
{
    quint64 start = 0;
    // Cache() takes this value as no usable origin.
    if (__builtin_mul_overflow(startSector, quint64(sectorSize), &start))
        return ~quint64(0);
    return SaturatingAdd(start, pos);
}

ParserState &ParserContext::State() const
{
    if (state)
        return *state;
    // Made on demand in a const method; copies of the context made afterwards share it through the
    // pointer.
    if (!m_own)
        m_own = std::make_shared<ParserState>();
    return *m_own;
}

ReadCache *ParserContext::Cache() const
{
    const quint64 origin = DeviceByte(0);
    if (state) {
        // The scan's read-ahead serves the hits inside its range.
        ReadCache &shared = state->Cache();
        // A hit whose first byte lies outside the shared range, or on another device, falls
        // through to the private cache.
        if (shared.Serves(devicePath, sectorSize) && origin >= shared.Origin() && origin < shared.Limit())
            return &shared;
    }
    if (!readSectors || sectorSize == 0 || origin == ~quint64(0))
        return nullptr;
    if (!m_own)
        m_own = std::make_shared<ParserState>();
    ReadCache &own = m_own->Cache();
    // An Unbounded bytesLeft saturates to the highest limit here instead of wrapping to a small
    // one.
    if (!own.Serves(devicePath, sectorSize))
        own.Configure(devicePath, sectorSize, origin, SaturatingAdd(origin, bytesLeft), LoaderFor(readSectors, sectorSize));
    return &own;
}

int ParserContext::ReadSectors(quint64 sectorOffset, void *buffer, quint32 byteCount) const
{
    if (!readSectors || !buffer)
        return -1;
    // A sector number that would wrap counts as past the end (0), not as a failed read (-1).
    if (sectorOffset > ~quint64(0) - startSector)
        return 0;
    ReadCache *cache = Cache();
    if (!cache)
        return -1;
    quint64 at = 0;
    if (__builtin_mul_overflow(startSector + sectorOffset, quint64(sectorSize), &at))
        return 0;
    return cache->Read(at, buffer, byteCount);
}

bool ParserContext::Aborted() const
{
    return abortRequested && abortRequested();
}

quint64 ParserContext::BytesLeft() const
{
    ReadCache *cache = Cache();
    if (!cache)
        return bytesLeft;
    // An End() of 9000 and a hit at device byte 8192 leave 808 bytes, or bytesLeft if that is
    // smaller.
    const quint64 origin = DeviceByte(0);
    const quint64 end = cache->End();
    return qMin(bytesLeft, end > origin ? end - origin : 0);
}

ReadCache::BlockPtr ParserContext::BlockAt(quint64 pos) const
{
    ReadCache *cache = Cache();
    if (!cache || pos >= bytesLeft)
        return nullptr;
    return cache->BlockAt(DeviceByte(pos));
}

quint64 ParserContext::Find(quint64 from, quint64 to, const QByteArray &needle) const
{
    ReadCache *cache = Cache();
    to = qMin(to, BytesLeft());
    if (!cache || from >= to)
        return NotFound;
    const quint64 origin = DeviceByte(0);
    // The shared cache is searched through the state, which holds the search marks; a private
    // cache is searched directly.
    const quint64 at = state && cache == &state->Cache()
        ? ByteSearch::Find(*state, DeviceByte(from), DeviceByte(to), needle, abortRequested)
        : ByteSearch::Forward(*cache, DeviceByte(from), DeviceByte(to), needle, abortRequested);
    // The not-found value must be tested before the origin is subtracted, or it would turn into a
    // plausible position.
    return at == ByteSearch::NotFound ? NotFound : at - origin;
}

quint64 ParserContext::FindLast(quint64 from, quint64 to, const QByteArray &needle) const
{
    ReadCache *cache = Cache();
    to = qMin(to, BytesLeft());
    if (!cache || from >= to)
        return NotFound;
    const quint64 origin = DeviceByte(0);
    const quint64 at = state && cache == &state->Cache()
        ? ByteSearch::FindLast(*state, DeviceByte(from), DeviceByte(to), needle, abortRequested)
        : ByteSearch::Backward(*cache, DeviceByte(from), DeviceByte(to), needle, abortRequested);
    return at == ByteSearch::NotFound ? NotFound : at - origin;
}
