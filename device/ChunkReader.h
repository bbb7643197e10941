#pragma once

#include "device/RobustReader.h"

#include <QString>
#include <QtGlobal>

// Reads a run of sectors for a scan through the robust read, a sector its
// unit: a sector that cannot be read is filled with zeros and the run goes
// on; the end of the device, a stop request or a source that no longer
// answers ends it. Copies share the judgement of whether the source answers
// (RobustReader): once one found it lost, the others' reads fail at once.
class ChunkReader
{
public:
    struct Result
    {
        quint32 Sectors = 0;    // sectors from the first that hold what was read
                                // (a last, partly read sector counts, its rest zero)
        quint32 Unreadable = 0; // of them, sectors that failed and are zeros
        // Bytes from the first sector's start that hold what was read: the
        // sectors' bytes, less the rest of a last sector the device ends in.
        quint64 Bytes = 0;
        bool EndOfDevice = false;
        bool SourceLost = false; // the source stopped answering past the cache (EndOfDevice too)
    };

    ChunkReader(const QString &devicePath, quint32 sectorSize);

    // buffer holds count * sectorSize bytes; it is fully written (zeros where
    // nothing was read). Stops early, as at the device's end, when a stop is
    // requested during the sector-by-sector fallback. unread, when given, is
    // told of every stretch left as zeros (device bytes: sector x sector size).
    Result Read(quint64 sector, quint32 count, unsigned char *buffer,
                const RobustReader::UnreadFn &unread = {}) const;
    // byteCount bytes from sector on (not only whole sectors), as
    // ReadDeviceSectors answers: the bytes up to the device's end (unreadable
    // sectors as zeros among them), 0 past it, -1 when nothing could be read.
    int ReadBytes(quint64 sector, unsigned char *buffer, quint32 byteCount) const;
    // Whether a read of this reader or a copy found the source lost in the
    // current piece of work (RobustReader::SourceLost).
    bool SourceLost() const { return m_reader.SourceLost(); }

private:
    quint32 m_sectorSize;
    RobustReader m_reader;
};
