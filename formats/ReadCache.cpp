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
    return sectorSize >= kBlockTarget ? sectorSize : kBlockTarget / sectorSize * sectorSize;
}

void ReadCache::Configure(const QString &devicePath, quint32 sectorSize, quint64 origin, quint64 limit, LoadFn load,
                          quint32 blockBytes, size_t maxBlocks)
{
    Reset();
    if (sectorSize == 0 || !load)
        return;
    m_path = devicePath;
    m_sectorSize = sectorSize;
    m_blockBytes = blockBytes ? qMax(sectorSize, blockBytes / sectorSize * sectorSize) : BlockBytesFor(sectorSize);
    m_maxBlocks = maxBlocks ? maxBlocks : DefaultMaxBlocks;
    m_origin = origin;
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
}

bool ReadCache::Serves(const QString &devicePath, quint32 sectorSize) const
{
    return m_load && sectorSize == m_sectorSize && devicePath == m_path;
}

void ReadCache::SetChunk(BlockPtr chunk)
{
    m_chunk = std::move(chunk);
    if (m_chunk && (m_chunk->EndOfDevice || m_chunk->Failed))
        m_end = qMin(m_end, qMax(m_origin, m_chunk->Start + m_chunk->Valid));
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
        block->Bytes.resize(size_t(qMin<quint64>(m_blockBytes, m_limit - start)));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    m_load(*block);
    block->Valid = qMin<quint64>(block->Valid, block->Bytes.size());
    std::fill(block->Bytes.begin() + std::ptrdiff_t(block->Valid), block->Bytes.end(), uchar(0));
    if (block->EndOfDevice || (!block->Failed && block->Valid < block->Bytes.size()))
        m_end = qMin(m_end, start + block->Valid);
    if (m_blocks.size() >= m_maxBlocks) {
        const auto oldest = m_blocks.find(m_order.front());
        if (oldest != m_blocks.end()) {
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
        const BlockPtr block = BlockAt(at);
        if (!block) {
            // Past what a block delivered: the device failed there, or ended.
            const quint64 index = (at - m_origin) / m_blockBytes;
            const auto it = m_blocks.find(index);
            const bool failed = (it != m_blocks.end() && it->second->Failed)
                || (m_chunk && at >= m_chunk->Start && at - m_chunk->Start < m_chunk->Bytes.size() && m_chunk->Failed);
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
