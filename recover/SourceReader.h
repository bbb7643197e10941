#pragma once

#include <QString>
#include <QtGlobal>

// Reads runs of sectors of the source for the saving thread: in large
// chunks, and where a chunk read fails or comes back short, sector by sector,
// so one bad sector costs only itself (its bytes stay zero). A run of which
// nothing could be read, while the source's first sector no longer reads
// either, means the source stopped answering (a card pulled, a reader
// failing): the outcome says so and the save ends.
class SourceReader
{
public:
    // sectorBytes: bytes of one sector number (the scan's sector size, or
    // 2048 data bytes on optical media).
    SourceReader(const QString &devicePath, quint32 sectorBytes);

    struct Outcome {
        quint32 BytesFromDevice = 0; // bytes that came from the device (the rest is zeros)
        quint32 BadSectors = 0;      // sectors that could not be read
        bool EndOfDevice = false;    // the device ended inside or before this run
        bool SourceLost = false;     // nothing was read and the source no longer answers
    };

    // Fills byteCount bytes from sector on; the buffer is zeroed first.
    Outcome Read(quint64 sector, char *buffer, quint32 byteCount) const;

    quint32 SectorBytes() const { return m_sectorBytes; }
    // Whether the source still answers: its first sector reads.
    bool Answers() const;
    const QString &DevicePath() const { return m_devicePath; }

    // Size of the chunks the savers read at once.
    static constexpr quint32 ChunkBytes = 1u << 20;

private:
    QString m_devicePath;
    quint32 m_sectorBytes;
};
