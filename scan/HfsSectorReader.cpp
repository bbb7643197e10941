#include "scan/HfsSectorReader.h"

#include "platform/SectorSource.h"

#include <cstring>

HfsSectorReader::HfsSectorReader(const QString &devicePath, std::shared_ptr<SectorSource> source)
    : m_path(devicePath), m_source(std::move(source))
{
}

qint64 HfsSectorReader::Read(quint64 sector, void *buffer, quint32 byteCount) const
{
    if (byteCount == 0 || !buffer)
        return 0;
    quint64 offset = 0;
    const qint64 n = !m_source ? -1
                     : __builtin_mul_overflow(sector, quint64(SectorBytes), &offset)
                         ? 0 // far past any end
                         : m_source->ReadAt(m_path, offset, buffer, byteCount);
    // What was not read is zeros; a failed read leaves nothing behind.
    const quint32 read = n > 0 ? quint32(qMin<qint64>(n, byteCount)) : 0;
    std::memset(static_cast<char *>(buffer) + read, 0, byteCount - read);
    return n < 0 ? n : qint64(read);
}

HfsSectorReader::BlockRun HfsSectorReader::ReadBlocks(quint64 sector, quint32 blockSectors, quint32 blocks,
                                                      unsigned char *buffer) const
{
    BlockRun run;
    const quint64 bytes = quint64(blocks) * blockSectors * SectorBytes;
    if (bytes == 0 || bytes > quint64(0x7fffffff))
        return run;
    const qint64 n = Read(sector, buffer, quint32(bytes));
    if (n == qint64(bytes)) {
        run.Blocks = blocks;
        return run;
    }
    if (n == 0) {
        run.EndOfDevice = true;
        return run;
    }
    // A failed or short request: find out block by block what is there.
    run = ReadSingly(sector, blockSectors, blocks, buffer);
    // Nothing readable because the device or file is gone: that is its end,
    // not a damaged stretch to be read as zeros.
    unsigned char probe = 0;
    if (run.Unreadable == blocks && m_source && m_source->ReadAt(m_path, 0, &probe, 0) < 0) {
        run = BlockRun();
        run.EndOfDevice = true;
    }
    return run;
}

HfsSectorReader::BlockRun HfsSectorReader::ReadSingly(quint64 sector, quint32 blockSectors, quint32 blocks,
                                                      unsigned char *buffer) const
{
    BlockRun run;
    const quint32 blockBytes = blockSectors * SectorBytes;
    for (quint32 k = 0; k < blocks; ++k) {
        unsigned char *at = buffer + quint64(k) * blockBytes;
        const qint64 n = Read(sector + quint64(k) * blockSectors, at, blockBytes);
        if (n < 0) {
            ++run.Unreadable;
            run.Blocks = k + 1;
            continue;
        }
        if (quint32(n) < blockBytes) {
            // The end of the device: a partly read block still counts.
            run.Blocks = n > 0 ? k + 1 : k;
            run.EndOfDevice = true;
            return run;
        }
        run.Blocks = k + 1;
    }
    return run;
}
