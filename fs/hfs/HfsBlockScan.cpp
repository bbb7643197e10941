#include "fs/hfs/HfsBlockScan.h"

#include "formats/tagNTDIR.h"
#include "formats/ReadCache.h"
#include "fs/hfs/HfsSectorReader.h"
#include "scan/RawFileSys.h"

#include <limits>

namespace {

constexpr quint64 ProgressEveryBlocks = 2048;
constexpr quint64 SkipProgressBlocks = 300;

} // namespace

// The blocks in the buffer: First up to First + Count. The bytes are a block
// of the shared read-ahead, which recognisers may still hold after the scan
// moved on: a held one is left to them and the next read goes into a new one.
struct HfsBlockScan::Chunk
{
    std::shared_ptr<ReadCache::Block> bytes;
    quint64 First = 0;
    quint64 Count = 0;
};

HfsBlockScan::HfsBlockScan(RawFileSys &scanner, const HfsSectorReader &reader, const std::atomic<bool> &abort)
    : m_scanner(scanner), m_reader(reader), m_abort(abort)
{
}

void HfsBlockScan::ScanHfsVolume(const Blocks &blocks, quint64 firstBlock, quint64 endBlock)
{
    m_blocks = blocks;
    m_iterations = 0;
    m_scanner.BeginFiling();
    m_clock.start();
    // The range ends with the volume, and every block's sector must be a number.
    quint64 end = qMin(endBlock, blocks.Count);
    if (blocks.SectorsPerBlock != 0)
        end = qMin(end, (std::numeric_limits<quint64>::max() - blocks.Origin) / blocks.SectorsPerBlock);
    emit DeletedScanMaxProgress(ulong(end > firstBlock ? end - firstBlock : 0));
    if (blocks.SectorsPerBlock == 0 || firstBlock >= end)
        return;
    const quint64 blockBytes = quint64(blocks.SectorsPerBlock) * HfsSectorReader::SectorBytes;
    // No find is larger than the range scanned.
    quint64 rangeBytes = 0;
    if (__builtin_mul_overflow(end - firstBlock, blockBytes, &rangeBytes))
        rangeBytes = std::numeric_limits<quint64>::max();

    // The recognisers' reads end with the range, as the raw scan's do.
    const quint64 spb = blocks.SectorsPerBlock;
    m_scanner.OpenRange(m_reader.DevicePath(), blocks.Origin + firstBlock * spb, blocks.Origin + end * spb);
    ScanBlocks(firstBlock, end, rangeBytes);
    m_scanner.CloseRange();
}

void HfsBlockScan::ScanBlocks(quint64 firstBlock, quint64 end, quint64 rangeBytes)
{
    const quint64 blockBytes = quint64(m_blocks.SectorsPerBlock) * HfsSectorReader::SectorBytes;
    Chunk chunk;
    quint64 block = firstBlock;
    while (block < end && !m_abort) {
        if ((block < chunk.First || block >= chunk.First + chunk.Count) && !ReadChunk(chunk, block, end))
            break;
        if (m_iterations % ProgressEveryBlocks == 0)
            ReportProgress(block, firstBlock, end);
        ++m_iterations;
        bool stop = false;
        const unsigned char *unit = chunk.bytes->Bytes.data() + size_t((block - chunk.First) * blockBytes);
        const quint64 step = ExamineBlock(unit, block, end - block, rangeBytes, &stop);
        if (stop || step >= end - block)
            break;
        block += step;
    }
    m_scanner.ShareChunk(nullptr);
}

// Reads the blocks from block on into the chunk, and hands it to the shared
// read-ahead; false at the end of the device.
bool HfsBlockScan::ReadChunk(Chunk &chunk, quint64 block, quint64 endBlock)
{
    const quint64 blockBytes = quint64(m_blocks.SectorsPerBlock) * HfsSectorReader::SectorBytes;
    const quint64 perChunk = qMax<quint64>(1, ReadBytes / blockBytes);
    m_scanner.ShareChunk(nullptr);
    if (!chunk.bytes || chunk.bytes.use_count() > 1)
        chunk.bytes = std::make_shared<ReadCache::Block>();
    ReadCache::Block &bytes = *chunk.bytes;
    const quint32 count = quint32(qMin<quint64>(perChunk, endBlock - block));
    bytes.Bytes.resize(size_t(count * blockBytes));
    const quint64 sector = m_blocks.Origin + block * m_blocks.SectorsPerBlock;
    const HfsSectorReader::BlockRun run =
        m_reader.ReadBlocks(sector, m_blocks.SectorsPerBlock, count, bytes.Bytes.data(),
                            [this](quint64 at, quint64 n) { m_scanner.NoteUnreadable(at, n); });
    chunk.First = block;
    chunk.Count = run.Blocks;
    bytes.Start = sector * HfsSectorReader::SectorBytes;
    bytes.Valid = quint64(run.Blocks) * blockBytes;
    bytes.Unreadable = run.Unreadable * m_blocks.SectorsPerBlock;
    bytes.EndOfDevice = run.EndOfDevice;
    bytes.Failed = false;
    if (run.Blocks > 0)
        m_scanner.ShareChunk(chunk.bytes);
    return run.Blocks > 0;
}

// Dispatches one block, `left` blocks before the end of the range; the
// number of blocks to go on by.
quint64 HfsBlockScan::ExamineBlock(const unsigned char *unit, quint64 block, quint64 left, quint64 rangeBytes,
                                   bool *stop)
{
    const quint64 sector = m_blocks.Origin + block * m_blocks.SectorsPerBlock;
    char skip = 0;
    tagNTDIR record;
    if (!m_scanner.CheckFileHeader(unit, &record, m_reader.DevicePath(), sector, &skip, 0))
        return 1;
    if (m_abort) {
        *stop = true;
        return 0;
    }
    if (!RawFileSys::IsFileableSize(record.Size, rangeBytes))
        return 1;
    if (!m_scanner.FileFind(record, sector)) {
        *stop = true;
        return 0;
    }
    if (!skip)
        return 1;
    m_iterations += SkipProgressBlocks;
    const quint64 blockBytes = quint64(m_blocks.SectorsPerBlock) * HfsSectorReader::SectorBytes;
    const quint64 step = m_scanner.SkipFindUnits(record.Size, sector, blockBytes);
    // A find that would reach past the end of the range is filed as sized,
    // but does not take the rest of the volume with it: its size may be
    // wrong, and the blocks after it are looked at.
    return step > left ? 1 : step;
}

void HfsBlockScan::ReportProgress(quint64 block, quint64 firstBlock, quint64 endBlock)
{
    const quint64 done = block - firstBlock;
    QString elapsed, remaining;
    RawFileSys::TimeTexts(quint64(m_clock.elapsed()) / 1000, done, endBlock - firstBlock, &elapsed, &remaining);
    const quint64 spb = m_blocks.SectorsPerBlock;
    const QString sectorText = QString::number(block * spb) + tr(" of  ") + QString::number(endBlock * spb);
    emit DeletedScanSectorRead(tr("Reading Sector: "), sectorText, ulong(done), elapsed, remaining);
}
