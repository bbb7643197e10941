#pragma once

#include "device/RobustReader.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// The one way the FAT and exFAT readers read their volume: byte ranges of a
// device path through the process's read gate (or a function given in its
// place), bounded by the volume, into a buffer that is zeroed first.
//
// Reads go through the robust read with the device sector as its unit: a read
// that fails is read again past the cache device sector by device sector
// from where it failed; a sector that cannot be read, or that the device no
// longer has (an image cut short), stays zero and counts as unread. Nothing outside
// the volume is ever read or examined: the part of a range past the volume's
// end stays zero and is neither read nor counted as unread.
class VolumeIo
{
public:
    // Reads count bytes at byte offset of the device; the results of
    // SectorSource::ReadAt (bytes read, 0 past the end, -1 on failure).
    using ByteReadFn = std::function<qint64(quint64 offset, void *buffer, size_t count)>;

    struct Outcome
    {
        quint64 Requested = 0;  // bytes asked for
        quint64 InVolume = 0;   // of them, bytes inside the volume
        quint64 FromDevice = 0; // bytes that came from the device (the rest is zeros)
        quint64 UnreadBytes = 0; // bytes inside the volume left as zeros (failed, short or no longer there)
        quint32 BadSectors = 0; // device sectors that could not be read
        bool Stopped = false;    // a stop request ended the sector-by-sector read
        bool SourceLost = false; // the device no longer answers past the cache

        bool Ok() const { return FromDevice > 0; }
        bool Complete() const { return FromDevice == Requested && Requested > 0; }
    };

    VolumeIo() = default;
    // The volume is device sectors [startSector, endSector) of devicePath, of
    // deviceSectorSize bytes each. Without a read function the process's read
    // gate (CurrentSectorSource) serves the reads.
    VolumeIo(const QString &devicePath, quint32 deviceSectorSize, quint64 startSector, quint64 endSector,
             ByteReadFn read = {});

    const QString &DevicePath() const { return m_path; }
    quint32 DeviceSectorSize() const { return m_sectorSize; }
    quint64 StartSector() const { return m_startSector; }
    quint64 EndSector() const { return m_endSector; }
    quint64 StartByte() const { return m_startByte; }
    quint64 VolumeBytes() const { return m_volumeBytes; }
    bool IsSet() const { return !m_path.isEmpty() && m_volumeBytes > 0; }

    // length bytes at byte offset from the volume's start. unread, when
    // given, is told of every stretch left as zeros for the device (its
    // offset from the volume's start and its length). Ask::PastCache: a
    // found file's data (RobustReader::Read).
    Outcome Read(quint64 offset, void *buffer, size_t length, const RobustReader::UnreadFn &unread = {},
                 RobustReader::Ask ask = RobustReader::Ask::ThroughCache) const;
    // As Read, but never split (RobustReader::ReadOnce): for a structure
    // the volume keeps twice, whose other copy is read where this one fails.
    Outcome ReadOnce(quint64 offset, void *buffer, size_t length, const RobustReader::UnreadFn &unread = {},
                     RobustReader::Ask ask = RobustReader::Ask::ThroughCache) const;
    // length bytes at byte offset from the device's start (inside the volume);
    // unread, when given, is told of every stretch left as zeros (device bytes).
    Outcome ReadAbsolute(quint64 deviceOffset, void *buffer, size_t length,
                         const RobustReader::UnreadFn &unread = {},
                         RobustReader::Ask ask = RobustReader::Ask::ThroughCache) const;

    // The robust read of the volume's device (copies share its source watch).
    const RobustReader &Reader() const { return m_reader; }

private:
    enum class Way { Split, SplitPastCache, Once, OncePastCache };
    RobustReader MakeReader() const;
    Outcome ReadIn(quint64 offset, void *buffer, size_t length, const RobustReader::UnreadFn &unread,
                   Way way) const;

    QString m_path;
    quint32 m_sectorSize = 512;
    quint64 m_startSector = 0;
    quint64 m_endSector = 0;
    quint64 m_startByte = 0;
    quint64 m_volumeBytes = 0;
    ByteReadFn m_read;
    RobustReader m_reader;
};
