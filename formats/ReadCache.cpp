/*
 * Answers reads by device byte from the scan's chunk where that covers the position, otherwise
 * from blocks fetched through the configured loader. Read copies piece by piece from what BlockAt
 * returns, and BlockAt turns to Load when the chunk does not help. Configure comes first, as it
 * drops everything held before, noted stretches included. Until the next Configure the shared end
 * only moves down, as reads show where the device stops.
 */
#include "formats/ReadCache.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr quint32 kBlockTarget = 64 * 1024;
} // namespace

quint32 ReadCache::BlockBytesFor(quint32 sectorSize)
{
    if (sectorSize == 0)
        return 0;
    // Rounded down to whole sectors: 512 gives 65536, while 520 gives 126 sectors, 65520 bytes.
    return sectorSize >= kBlockTarget ? sectorSize : kBlockTarget / sectorSize * sectorSize;
}

void ReadCache::Configure(const QString &devicePath, quint32 sectorSize, quint64 origin, quint64 limit, LoadFn load,
                          quint32 blockBytes, size_t maxBlocks)
{
    // Emptying first means that refused arguments leave a cache that serves nothing, not one with
    // the old settings.
    Reset();
    if (sectorSize == 0 || !load)
        return;
    m_path = devicePath;
    m_sectorSize = sectorSize;
    m_blockBytes = blockBytes ? qMax(sectorSize, blockBytes / sectorSize * sectorSize) : BlockBytesFor(sectorSize);
    m_maxBlocks = maxBlocks ? maxBlocks : DefaultMaxBlocks;
    m_origin = origin;
    // A limit below the origin becomes an empty range, so the subtractions from m_limit cannot
    // wrap.
    m_limit = qMax(origin, limit);
    m_end = m_limit;
    m_load = std::move(load);
}

void ReadCache::Reset()
{
    m_path.clear();
    m_sectorSize = 0;
    m_blockBytes = 0;
    m_origin = m_limit = m_end = 0;
    m_load = nullptr;
    m_chunk.reset();
    m_blocks.clear();
    m_order.clear();
    m_spare.reset();
    m_unread.clear();
}

bool ReadCache::Serves(const QString &devicePath, quint32 sectorSize) const
{
    return m_load && sectorSize == m_sectorSize && devicePath == m_path;
}

void ReadCache::SetChunk(BlockPtr chunk)
{
    m_chunk = std::move(chunk);
    if (!m_chunk)
        return;
    if (m_chunk->EndOfDevice || m_chunk->Failed)
        m_end = qMin(m_end, qMax(m_origin, m_chunk->Start + m_chunk->Valid));
    // Stretches lie apart in ascending order, so their ends ascend too and the loop may stop at
    // the first one reaching past the chunk's start.
    while (!m_unread.empty() && m_unread.begin()->second <= m_chunk->Start)
        m_unread.erase(m_unread.begin());
}

void ReadCache::NoteUnread(quint64 offset, quint64 length)
{
    if (length == 0)
        return;
    quint64 start = offset;
    quint64 end = length > ~quint64(0) - offset ? ~quint64(0) : offset + length;
    // Joined with the stretches it overlaps or touches.
    auto it = m_unread.upper_bound(start);
    // Only the stretch just before can reach back to start, as they never overlap. With [0, 512)
    // and [1024, 1536) noted, adding [512, 1024) leaves the single stretch [0, 1536).
    if (it != m_unread.begin() && std::prev(it)->second >= start)
        --it;
    while (it != m_unread.end() && it->first <= end) {
        start = qMin(start, it->first);
        end = qMax(end, it->second);
        it = m_unread.erase(it);
    }
    m_unread.emplace(start, end);
    // The scan goes forward: the stretches farthest behind go first.
    while (m_unread.size() > MaxUnreadStretches)
        m_unread.erase(m_unread.begin());
}

quint64 ReadCache::UnitsUpToUnread(quint64 from, quint64 units, quint64 unitBytes) const
{
    if (m_unread.empty() || units <= 1 || unitBytes == 0)
        return units;
    quint64 span = 0;
    const quint64 to = __builtin_mul_overflow(units, unitBytes, &span) || span > ~quint64(0) - from
                           ? ~quint64(0)
                           : from + span;
    // The first stretch that ends after from.
    auto it = m_unread.upper_bound(from);
    if (it != m_unread.begin() && std::prev(it)->second > from)
        --it;
    if (it == m_unread.end() || it->first >= to)
        return units;
    // With from 1000, 10 units of 512 bytes and a stretch [2000, 3000), past is 2000: three whole
    // units and a remainder, so 4 units are stepped over.
    const quint64 past = it->second - from;
    return qBound<quint64>(1, past / unitBytes + (past % unitBytes ? 1 : 0), units);
}

ReadCache::BlockPtr ReadCache::Load(quint64 index)
{
    const auto found = m_blocks.find(index);
    if (found != m_blocks.end())
        return found->second;
    const quint64 start = m_origin + index * m_blockBytes;
    if (start >= m_end)
        return nullptr;
    // The block evicted last is used again when nobody else holds it: its
    // bytes need no new allocation and no zero-filling before the read.
    std::shared_ptr<Block> block;
    if (m_spare && m_spare.use_count() == 1) {
        block = std::move(m_spare);
        block->Valid = 0;
        block->Unreadable = 0;
        block->EndOfDevice = false;
        block->Failed = false;
    } else {
        m_spare.reset();
        block = std::make_shared<Block>();
    }
    block->Start = start;
    try {
        // The last block is cut at the limit, so the loader is not asked for bytes beyond it.
        block->Bytes.resize(size_t(qMin<quint64>(m_blockBytes, m_limit - start)));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    m_load(*block);
    block->Valid = qMin<quint64>(block->Valid, block->Bytes.size());
    std::fill(block->Bytes.begin() + std::ptrdiff_t(block->Valid), block->Bytes.end(), uchar(0));
    // A short block without a failure also counts as the device's end. A failed one leaves m_end
    // alone, so that Read can still find the block and report the failure.
    if (block->EndOfDevice || (!block->Failed && block->Valid < block->Bytes.size()))
        m_end = qMin(m_end, start + block->Valid);
    // Eviction goes by load order; a hit does not move a block back in the queue.
    if (m_blocks.size() >= m_maxBlocks) {
        const auto oldest = m_blocks.find(m_order.front());
        if (oldest != m_blocks.end()) {
            // A count of 1 means only the map holds the block. One that a caller still holds must
            // not be refilled under it, so it is just let go.
            if (oldest->second.use_count() == 1)
                m_spare = std::const_pointer_cast<Block>(oldest->second);
            m_blocks.erase(oldest);
        }
        m_order.pop_front();
    }
    m_blocks.emplace(index, block);
    m_order.push_back(index);
    return block;
}

ReadCache::BlockPtr ReadCache::BlockAt(quint64 offset)
{
    if (!m_load || offset < m_origin || offset >= m_end)
        return nullptr;
    BlockPtr block;
    // Tested against the chunk's full size, not Valid: a position the chunk covers but could not
    // deliver gives null below and is not read again through a block.
    if (m_chunk && offset >= m_chunk->Start && offset - m_chunk->Start < m_chunk->Bytes.size())
        block = m_chunk;
    else
        block = Load((offset - m_origin) / m_blockBytes);
    if (!block || offset - block->Start >= block->Valid)
        return nullptr;
    return block;
}

int ReadCache::Read(quint64 offset, void *buffer, quint32 count)
{
    if (!m_load || !buffer || offset < m_origin)
        return -1;
    auto *out = static_cast<uchar *>(buffer);
    quint64 done = 0;
    while (done < count) {
        const quint64 at = offset + done;
        if (at >= m_end)
            break;
        // Holding the pointer keeps the bytes alive during the copy, even if the block is evicted.
        const BlockPtr block = BlockAt(at);
        if (!block) {
            // Past what a block delivered: the device failed there, or ended.
            const quint64 index = (at - m_origin) / m_blockBytes;
            const auto it = m_blocks.find(index);
            const bool failed = (it != m_blocks.end() && it->second->Failed)
                || (m_chunk && at >= m_chunk->Start && at - m_chunk->Start < m_chunk->Bytes.size() && m_chunk->Failed);
            // A failure discards the count of bytes already copied: the whole read returns -1.
            if (failed)
                return -1;
            break;
        }
        const quint64 from = at - block->Start;
        const quint64 take = qMin<quint64>(count - done, block->Valid - from);
        std::memcpy(out + done, block->Bytes.data() + from, size_t(take));
        done += take;
    }
    return int(done);
}
