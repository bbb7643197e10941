/*
 * Matches a unit against the enabled signatures and sizes the hit, by the caller's growth function
 * for user-defined types and by the recogniser for built-in ones. Open binds one parser state to
 * the volume and sets up its read-ahead; a chunk buffer is then filled by the sweep and published,
 * so recognisers can read it from memory. Check can follow for each unit, and shares that parser
 * state from hit to hit. Close, which Open runs first, drops all of it.
 */
#include "fs/common/SignatureSweepEngine.h"

#include "formats/TypeNames.h"

#include <algorithm>

namespace {

// Gives the largest 64-bit value on overflow, so an end past the range stays a far end instead of
// wrapping to a small offset.
quint64 SaturatingMul(quint64 a, quint64 b)
{
    quint64 out = 0;
    return __builtin_mul_overflow(a, b, &out) ? ~quint64(0) : out;
}

} // namespace

SignatureSweepEngine::SignatureSweepEngine(const QList<USERHEADER> &headers, RunFn run,
                                           const std::function<bool(int)> &has, std::function<bool()> aborted)
    : m_run(std::move(run))
    , m_aborted(std::move(aborted))
    , m_index(headers, [has](int typeId) { return has && has(typeId); })
{
}

void SignatureSweepEngine::Open(const QString &devicePath, quint32 sectorSize, quint64 firstSector,
                                quint64 endSector, SectorReadFn read, BlockReadFn blockRead)
{
    // Runs before the arguments are tested, so a refused Open leaves the engine closed rather than
    // on the earlier volume.
    Close();
    if (sectorSize == 0 || endSector <= firstSector || !read)
        return;
    m_path = devicePath;
    m_sectorSize = sectorSize;
    m_endSector = endSector;
    m_read = std::move(read);
    if (!blockRead) {
        const SectorReadFn plain = m_read;
        blockRead = [plain](quint64 sector, void *buffer, quint32 bytes, const RobustReader::UnreadFn &) {
            return plain(sector, buffer, bytes);
        };
    }
    ReadCache *cache = &m_state.Cache();
    const RobustReader::UnreadFn unread = [cache](quint64 at, quint64 n) { cache->NoteUnread(at, n); };
    // Blocks of the read-ahead: one read, zeros where it came back short.
    m_state.Cache().Configure(m_path, sectorSize, SaturatingMul(firstSector, sectorSize),
                              SaturatingMul(endSector, sectorSize),
                              [reader = std::move(blockRead), unread, sectorSize](ReadCache::Block &block) {
                                  const quint32 bytes = quint32(block.Bytes.size());
                                  const int n = reader(block.Start / sectorSize, block.Bytes.data(), bytes, unread);
                                  // A negative count is a failed read, while zero or a short count
                                  // is taken below as the end of the device.
                                  if (n < 0) {
                                      block.Failed = true;
                                      return;
                                  }
                                  block.Valid = qMin<quint64>(quint64(n), bytes);
                                  block.EndOfDevice = block.Valid < bytes;
                              });
}

void SignatureSweepEngine::Close()
{
    m_state.Cache().Reset();
    m_state.Clear();
    m_chunk.reset();
    // IsOpen tests this function, so emptying it is what marks the engine closed.
    m_read = {};
    m_endSector = 0;
}

unsigned char *SignatureSweepEngine::ChunkBuffer(quint64 deviceByte, size_t bytes)
{
    unsigned char *buffer = ChunkBufferToFill(deviceByte, bytes);
    // The fill covers the whole buffer, so bytes a short read leaves untouched are zeros and not
    // the previous chunk's data.
    std::fill(m_chunk->Bytes.begin(), m_chunk->Bytes.end(), uchar(0));
    return buffer;
}

unsigned char *SignatureSweepEngine::ChunkBufferToFill(quint64 deviceByte, size_t bytes)
{
    // A chunk a recogniser still holds stays as it is; the sweep reads into a new one.
    m_state.Cache().SetChunk(nullptr);
    // The cache's own reference was released just above, so a count over 1 means someone else
    // still holds the block; refilling it would change bytes under that holder.
    if (!m_chunk || m_chunk.use_count() > 1)
        m_chunk = std::make_shared<ReadCache::Block>();
    m_chunk->Bytes.resize(bytes);
    m_chunk->Start = deviceByte;
    m_chunk->Valid = 0;
    m_chunk->Unreadable = 0;
    m_chunk->EndOfDevice = false;
    m_chunk->Failed = false;
    return m_chunk->Bytes.data();
}

void SignatureSweepEngine::PublishChunk(quint64 validBytes)
{
    if (!m_chunk || !IsOpen())
        return;
    // Valid is capped at the buffer's size; a chunk of 1048576 bytes with 4096 valid is published
    // as ending the device there.
    m_chunk->Valid = qMin<quint64>(validBytes, m_chunk->Bytes.size());
    m_chunk->EndOfDevice = m_chunk->Valid < m_chunk->Bytes.size();
    m_state.Cache().SetChunk(m_chunk);
}

void SignatureSweepEngine::DropChunk()
{
    m_state.Cache().SetChunk(nullptr);
}

bool SignatureSweepEngine::Check(const unsigned char *unit, quint64 sector, const GrowFn &grow, Find *find)
{
    if (!unit || !find || m_index.IsEmpty())
        return false;
    m_index.Match(unit, &m_matches);
    for (int index : m_matches) {
        // Tested before each match, as sizing one hit can take many reads.
        if (m_aborted && m_aborted())
            return false;
        const USERHEADER &h = m_index.Record(index);
        *find = Find();
        if (h.IsUserDefined()) {
            find->Skip = true;
            // Widened to 64 bits before multiplying, so a large limit in KB can't overflow.
            // Without a growth function the size is 0 and the find is still returned, so the
            // caller has to check the size.
            find->Record.Size = grow ? grow(h, quint64(h.MaxSizeKb) * 1024) : 0;
        } else if (!SizeBuiltIn(h, sector, find)) {
            // A recogniser's refusal doesn't end the check: the next matching header is tried with
            // a fresh find.
            continue;
        }
        find->TypeName = TypeNames::Short(h.TypeName);
        find->Header = h;
        return true;
    }
    return false;
}

bool SignatureSweepEngine::SizeBuiltIn(const USERHEADER &h, quint64 sector, Find *find)
{
    if (!m_run || !IsOpen() || sector >= m_endSector)
        return false;
    ParserContext ctx;
    ctx.devicePath = m_path;
    ctx.startSector = sector;
    ctx.sectorSize = m_sectorSize;
    // With sector 990, end 1000 and 512-byte sectors, 5120 bytes are left.
    ctx.bytesLeft = SaturatingMul(m_endSector - sector, m_sectorSize);
    ctx.state = &m_state;
    ctx.readSectors = m_read;
    ctx.abortRequested = m_aborted;
    ctx.infoText = &find->MetadataText;
    char skip = 0;
    const ParseOutcome outcome = m_run(h.TypeId, ctx, &find->Record, &skip, 0);
    find->Skip = skip != 0;
    if (outcome != ParseOutcome::Accepted)
        return false;
    // The volume ends the file: what lies behind it is another volume's (a
    // camera movie rebuilt from its media data is not read from the hit on).
    // A find that runs on past the volume's end, or up to it without its end
    // found, was cut there: it is marked, as the raw scan marks a find its
    // range or device ends.
    const quint64 size = find->Record.Size;
    // With 5120 bytes left, a size of 6000 is cut to 5120 and marked; exactly 5120 is left alone
    // if the recogniser set skip, and marked if it did not.
    if (!find->Record.SpecialSave && size >= ctx.bytesLeft && (size > ctx.bytesLeft || !skip)) {
        find->Record.Size = ctx.bytesLeft;
        find->Record.Damaged = DamageMarks::Doubted;
        find->Skip = false;
    }
    return true;
}
