#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// The read-ahead that every hit of one scan shares. Recognisers read through
// their ParserContext, which reads through this cache: the scan's own chunk
// (handed over by the scan loop) and small blocks read on demand around it
// serve every hit, so a walk that several hits repeat reads the device once
// and no hit needs a buffer of its own for what the scan already holds.
//
// Positions are device bytes (sector x sector size). Reads end at the limit
// (the end of the scan's range) as if the device ended there.
class ReadCache
{
public:
    struct Block
    {
        quint64 Start = 0;        // device byte of Bytes[0]
        std::vector<uchar> Bytes; // zero past Valid
        quint64 Valid = 0;        // bytes from Start the device delivered (unreadable sectors as zeros)
        quint32 Unreadable = 0;   // sectors of them that could not be read
        bool EndOfDevice = false; // the device ends at Start + Valid
        bool Failed = false;      // the device failed at Start + Valid (reads reaching there fail)
    };
    using BlockPtr = std::shared_ptr<const Block>;
    // Fills block.Bytes (sized by the cache; what it holds before the load is
    // undefined) from block.Start and sets Valid, Unreadable, EndOfDevice and
    // Failed; sectors inside Valid it could not read it fills with zeros. The
    // cache zeroes what lies past Valid.
    using LoadFn = std::function<void(Block &block)>;

    // Bytes of one block read on demand (a whole number of sectors).
    static quint32 BlockBytesFor(quint32 sectorSize);

    // Serves reads of `devicePath` in `sectorSize` units between the device
    // bytes `origin` (the block grid starts there) and `limit`, in blocks of
    // about `blockBytes` (whole sectors; 0: BlockBytesFor), keeping at most
    // `maxBlocks` of them (0: DefaultMaxBlocks) besides the chunk.
    void Configure(const QString &devicePath, quint32 sectorSize, quint64 origin, quint64 limit, LoadFn load,
                   quint32 blockBytes = 0, size_t maxBlocks = 0);
    static constexpr size_t DefaultMaxBlocks = 256; // 16 MiB of 64-KiB blocks
    // Forgets the configuration and every block: reads pass the cache by.
    void Reset();
    bool Serves(const QString &devicePath, quint32 sectorSize) const;

    // The scan's current chunk, shared with the recognisers (its Start and
    // size need not lie on the block grid). The stretches noted unread
    // before a new chunk's start are forgotten: the scan has passed them.
    void SetChunk(BlockPtr chunk);

    // What could not be read. The scan's chunk reads and the blocks' loads
    // note each stretch of device bytes [offset, offset + length) they left
    // as zeros; at most MaxUnreadStretches are kept (those nearest the scan
    // when there are more).
    void NoteUnread(quint64 offset, quint64 length);
    static constexpr size_t MaxUnreadStretches = 4096;
    // The units of unitBytes a scan steps over after a find beginning at
    // device byte `from` whose size covers `units` of them: all of them, or,
    // when a stretch noted unread lies inside them, only up to the end of
    // the first such stretch (rounded up to a unit), at least one. A size
    // found by walking on over the zeros of bytes that could not be read may
    // have swallowed the files behind them; this way their headers are
    // still looked at.
    quint64 UnitsUpToUnread(quint64 from, quint64 units, quint64 unitBytes) const;

    // Reads `count` bytes at device byte `offset`, as ReadDeviceSectors does:
    // the bytes delivered, fewer at the end (the device's or the limit), 0
    // past it, -1 when the device failed inside the range asked for.
    int Read(quint64 offset, void *buffer, quint32 count);
    // The block holding device byte `offset` (null at or past the end, or
    // when it failed there); what it holds from `offset` on is contiguous.
    BlockPtr BlockAt(quint64 offset);

    // Where reads end: the limit, or the device end once a read has shown it.
    quint64 End() const { return m_end; }
    quint64 Origin() const { return m_origin; }
    quint64 Limit() const { return m_limit; }
    quint32 SectorSize() const { return m_sectorSize; }

private:
    BlockPtr Load(quint64 index);

    QString m_path;
    quint32 m_sectorSize = 0;
    quint32 m_blockBytes = 0;
    size_t m_maxBlocks = DefaultMaxBlocks;
    quint64 m_origin = 0;
    quint64 m_limit = 0;
    quint64 m_end = 0;
    LoadFn m_load;
    BlockPtr m_chunk;
    std::unordered_map<quint64, BlockPtr> m_blocks;
    std::deque<quint64> m_order; // oldest first, for eviction
    std::map<quint64, quint64> m_unread; // stretches noted unread: start -> end, apart and not touching
    std::shared_ptr<Block> m_spare; // the block evicted last, for the next load
};
