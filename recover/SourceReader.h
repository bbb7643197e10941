#pragma once

#include "device/RobustReader.h"

#include <QString>
#include <QtGlobal>

// Reads runs of sectors of the source for the saving thread through the
// robust read, a sector its unit: in large chunks past the device's cache,
// and where a piece of one fails or comes back short, sector by sector, so
// one bad sector costs only itself (its bytes stay zero, counted as unread)
// and one failed read beside the piece's. A source that no longer
// answers a read past the cache (a card pulled, a reader failing, a device
// answering from cached pages only) ends the save: the outcome says so.
class SourceReader
{
public:
    // sectorBytes: bytes of one sector number (the scan's sector size, or
    // 2048 data bytes on optical media).
    SourceReader(const QString &devicePath, quint32 sectorBytes);

    struct Outcome {
        quint32 BytesFromDevice = 0; // bytes that came from the device (the rest is zeros)
        quint32 UnreadBytes = 0;     // bytes left as zeros: sectors that failed, and any past the device's end
        quint32 BadSectors = 0;      // sectors that could not be read
        bool EndOfDevice = false;    // the device ended inside or before this run
        // Bytes from the run's start before the device ended inside it (0
        // where it ended before it) or a stop cut the read short; the whole
        // run otherwise.
        quint32 BytesBeforeEnd = 0;
        bool SourceLost = false;     // the source no longer answers past the cache
    };

    // Fills byteCount bytes from sector on; the buffer is zeroed first.
    Outcome Read(quint64 sector, char *buffer, quint32 byteCount) const;

    quint32 SectorBytes() const { return m_sectorBytes; }
    // Whether the source still answers a read past the cache.
    bool Answers() const;
    const QString &DevicePath() const { return m_devicePath; }

    // Size of the chunks the savers read at once.
    static constexpr quint32 ChunkBytes = 1u << 20;

private:
    QString m_devicePath;
    quint32 m_sectorBytes;
    RobustReader m_reader;
};
