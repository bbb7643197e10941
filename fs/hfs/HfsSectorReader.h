#pragma once

#include "device/RobustReader.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class SectorSource;

// Reads a device or image file for the HFS-family scan in 512-byte sectors
// counted from the device's first byte, whatever sector size the rest of the
// program works with at the time: the structures of these volumes are laid
// out in 512-byte units. Every read goes through the given sector source.
class HfsSectorReader
{
public:
    static constexpr quint32 SectorBytes = 512;

    HfsSectorReader(const QString &devicePath, std::shared_ptr<SectorSource> source);

    // byteCount bytes from sector on in one request, never split
    // (RobustReader::ReadOnce), zeros where nothing was read: the bytes read,
    // fewer at the end of the device, 0 past it, -1 when the read fails (at
    // once, without a read, where it failed before or once the source was
    // found lost).
    qint64 Read(quint64 sector, void *buffer, quint32 byteCount) const;

    struct BlockRun
    {
        quint32 Blocks = 0;      // blocks from the first that hold what was read (the
                                 // last may be partly read, its rest zero)
        quint32 Unreadable = 0;  // of them, blocks that failed and are zeros
        bool EndOfDevice = false;
        bool SourceLost = false; // the source stopped answering past the cache (EndOfDevice too)
    };
    // `blocks` blocks of blockSectors sectors each from sector on, through
    // the robust read with the block as its unit: one request; where that
    // fails or comes back short, block by block, a block that cannot be read
    // staying zero; the device's end, a stop request or a source that no
    // longer answers end the run. buffer holds blocks x blockSectors sectors
    // and is fully written. unread, when given, is told of every stretch
    // left as zeros (device bytes).
    BlockRun ReadBlocks(quint64 sector, quint32 blockSectors, quint32 blocks, unsigned char *buffer,
                        const RobustReader::UnreadFn &unread = {}) const;

    const QString &DevicePath() const { return m_path; }
    // Whether the block reads found the source lost in the current piece of
    // work (RobustReader::SourceLost); every read then fails at once.
    bool SourceLost() const { return m_robust.SourceLost(); }

private:
    QString m_path;
    std::shared_ptr<SectorSource> m_source;
    RobustReader m_robust;
};
