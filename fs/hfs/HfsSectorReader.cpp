#include "fs/hfs/HfsSectorReader.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <cstring>

HfsSectorReader::HfsSectorReader(const QString &devicePath, std::shared_ptr<SectorSource> source)
    : m_path(devicePath), m_source(std::move(source))
{
    if (m_source)
        m_robust = RobustReader::ForSource(m_source, m_path, SectorBytes, ~quint64(0), &g_AbortRequested);
}

qint64 HfsSectorReader::Read(quint64 sector, void *buffer, quint32 byteCount) const
{
    if (byteCount == 0 || !buffer)
        return 0;
    quint64 offset = 0;
    if (!m_source || __builtin_mul_overflow(sector, quint64(SectorBytes), &offset)) {
        std::memset(buffer, 0, byteCount);
        return m_source ? 0 : -1; // far past any end
    }
    // One request, judged with the block reads: a failed read leaves
    // nothing behind, and its place is not asked again.
    const RobustReader::Result r = m_robust.ReadOnce(offset, buffer, byteCount);
    if (r.FailedUnits > 0 || r.SourceLost) {
        std::memset(buffer, 0, byteCount);
        return -1;
    }
    return qint64(r.FromSource);
}

HfsSectorReader::BlockRun HfsSectorReader::ReadBlocks(quint64 sector, quint32 blockSectors, quint32 blocks,
                                                      unsigned char *buffer, const RobustReader::UnreadFn &unread) const
{
    BlockRun run;
    const quint64 bytes = quint64(blocks) * blockSectors * SectorBytes;
    quint64 offset = 0;
    if (bytes == 0 || bytes > quint64(0x7fffffff) || __builtin_mul_overflow(sector, quint64(SectorBytes), &offset))
        return run;
    const quint32 blockBytes = blockSectors * SectorBytes;
    const RobustReader::Result r = m_robust.WithUnit(blockBytes).Read(offset, buffer, size_t(bytes), unread);
    if (r.SourceLost && r.FromSource == 0) {
        // Nothing readable because the device or file is gone: that is its
        // end, not a damaged stretch to be read as zeros.
        run.EndOfDevice = true;
        run.SourceLost = true;
        return run;
    }
    // A partly read last block still counts.
    run.Blocks = quint32((r.ReadUpTo + blockBytes - 1) / blockBytes);
    run.Unreadable = quint32(r.FailedUnits);
    run.EndOfDevice = r.SourceEnded || r.Stopped || r.SourceLost;
    run.SourceLost = r.SourceLost;
    return run;
}
