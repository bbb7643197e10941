#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <vector>

class RawFileSys;
class HfsSectorReader;

// The block scan of an HFS-family volume: every allocation block of a range,
// whatever its allocation state, in ascending order; the first 512 bytes of
// each go to the signature dispatcher, and each find is filed and stepped
// over exactly as the raw scan files and skips its finds (the scanner's own
// filing). Blocks are read several MiB at a time; a block that cannot be read
// is zeros, and a find whose bytes run over such blocks is stepped over only
// up to their end (RawFileSys::SkipFindUnits). Each chunk read is handed to
// the scanner's shared read-ahead, so the recognisers size their finds from
// the bytes the scan already holds.
class HfsBlockScan : public QObject
{
    Q_OBJECT

public:
    // Where the blocks lie: sector of block 0, sectors per block and the
    // number of blocks the volume holds (the range is cut there).
    struct Blocks
    {
        quint64 Origin = 0;
        quint32 SectorsPerBlock = 0;
        quint64 Count = 0;
    };

    // Bytes read at once (at least one block).
    static constexpr quint32 ReadBytes = 4u << 20;

    HfsBlockScan(RawFileSys &scanner, const HfsSectorReader &reader, const std::atomic<bool> &abort);

    // Scans the blocks first up to (not including) end. The scanner's filing
    // starts afresh.
    void ScanHfsVolume(const Blocks &blocks, quint64 firstBlock, quint64 endBlock);

signals:
    void DeletedScanMaxProgress(ulong blocks);
    void DeletedScanSectorRead(const QString &label, const QString &sectorText, ulong done, const QString &elapsed,
                               const QString &remaining);

private:
    struct Chunk;
    void ScanBlocks(quint64 firstBlock, quint64 end, quint64 rangeBytes);
    bool ReadChunk(Chunk &chunk, quint64 block, quint64 endBlock);
    void ReportProgress(quint64 block, quint64 firstBlock, quint64 endBlock);
    quint64 ExamineBlock(const unsigned char *unit, quint64 block, quint64 left, quint64 rangeBytes, bool *stop);

    RawFileSys &m_scanner;
    const HfsSectorReader &m_reader;
    const std::atomic<bool> &m_abort;
    Blocks m_blocks;
    QElapsedTimer m_clock;
    quint64 m_iterations = 0;
};
