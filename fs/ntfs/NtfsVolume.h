#pragma once

#include "formats/ParserContext.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "device/RobustReader.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// One NTFS volume on a device: where it lies, its geometry, and the only way
// the reader touches the device. Positions are byte offsets from the volume's
// first byte; the volume's first sector is added only at the device read, and
// nothing outside the volume is ever read (bytes past its end read as zeros,
// and a robust read tells them as unread).
// Copies share the reader; a volume is read-only and may be used from any
// thread.
class NtfsVolume
{
public:
    // Largest single device request; longer reads are split.
    static constexpr quint32 MaxRequestBytes = 8u << 20;

    struct ReadResult
    {
        quint32 Bytes = 0;      // bytes that came from the device (the rest are zeros)
        quint32 BadSectors = 0; // sectors that could not be read (robust reads)
        bool Failed = false;    // the device reported an error
        quint32 HoleBytes = 0;  // reads through runs: bytes of holes, zeros counted in Bytes
        quint32 UnreadBytes = 0; // robust reads: bytes left as zeros (failed, short or no longer there)
        bool Stopped = false;    // robust reads: a stop request ended the sector-by-sector read
        bool SourceLost = false; // robust reads: the device no longer answers past the cache
    };

    // Where the device may hold other bytes than zeros, from a device byte
    // offset on (SectorSource::FindData); false when it cannot tell.
    using DataFinder = std::function<bool(quint64 offset, quint64 *dataStart, quint64 *dataEnd)>;

    NtfsVolume() = default;
    // read: the device's sector reader (absolute sectors of sectorBytes each).
    NtfsVolume(SectorReadFn read, quint32 sectorBytes, quint64 startSector, quint64 sectorCount);

    // A reader of path through the process's read gate (ReadDeviceSectors's source).
    static SectorReadFn GateReader(const QString &path, quint32 sectorBytes);
    // The data finder of path through the same gate.
    static DataFinder GateDataFinder(const QString &path);
    // Lets FindData answer (a volume read through the gate); copies share it.
    void SetDataFinder(DataFinder finder) { m_findData = std::move(finder); }
    // The read past the cache that tells whether path still answers, through
    // the same gate; without it, the volume's first sector read as usual.
    static RobustReader::ProbeFn GateProbe(const QString &path);
    // sourcePath: the path the probe asks; what is known of it is shared
    // with its other readers (none: this volume's own).
    void SetProbe(RobustReader::ProbeFn probe, const QString &sourcePath = QString());

    bool IsOpen() const { return bool(m_read) && m_sectorBytes != 0; }
    quint32 SectorBytes() const { return m_sectorBytes; }
    quint64 StartSector() const { return m_start; }
    quint64 SectorCount() const { return m_sectors; }
    quint64 Bytes() const { return m_bytes; }
    const SectorReadFn &Reader() const { return m_read; }

    void SetGeometry(const NtfsGeometry &geometry);
    const NtfsGeometry &Geometry() const { return m_geometry; }
    bool HasGeometry() const { return m_geometry.ClusterBytes != 0; }
    quint32 ClusterBytes() const { return m_geometry.ClusterBytes; }
    quint32 RecordBytes() const { return m_geometry.RecordBytes; }
    // Clusters of the volume: as many as fit, or fewer when the boot sector
    // says so.
    quint64 ClusterCount() const { return m_clusters; }
    // Clusters of the file system as its boot sector states them, at least
    // ClusterCount: more on a copy that ends before its file system does
    // (the clusters past ClusterCount read as zeros, told as unread by the
    // robust read).
    quint64 FileSystemClusters() const { return m_fileSystemClusters; }
    // Device sectors per cluster (at least 1).
    quint32 SectorsPerCluster() const;

    // Told of each stretch of a robust read left as zeros: its volume
    // offset and length, inside the bytes asked for.
    using UnreadFn = std::function<void(quint64 offset, quint64 length)>;

    // Reads count bytes at offset in one device request (or a few for long
    // reads), never split (RobustReader::ReadOnce): judged with the robust
    // reads, and not asked again where it failed. What the device does not
    // give reads as zeros.
    ReadResult Read(quint64 offset, void *buffer, quint32 count) const;
    // The same through the robust read, a device sector its unit: a request
    // that fails or comes back short is read again sector by sector, an
    // unreadable sector costing only itself (zeros, counted as unread, and
    // told to unread when given).
    ReadResult ReadRobust(quint64 offset, void *buffer, quint32 count, const UnreadFn &unread = {}) const;
    // The next stretch of the volume from offset on that may hold other
    // bytes than zeros, as volume offsets: every byte from offset up to
    // *dataStart reads as a zero (both are Bytes() when none is left inside
    // the volume). False without a data finder or when the device cannot
    // tell: then any byte may be data.
    bool FindData(quint64 offset, quint64 *dataStart, quint64 *dataEnd) const;
    // Whether the device still answers a read past the cache (the robust
    // read's probe).
    bool Answers() const;
    // Whether a sector of [offset, offset + length) of the volume is known
    // to have failed (its bytes read as zeros; nothing is asked).
    bool KnownToFail(quint64 offset, quint64 length) const;
    // Whether the robust reads found the device lost in the current piece of
    // work (RobustReader::SourceLost): every read, robust or not, then fails
    // at once without asking it.
    bool SourceLost() const { return m_robust.SourceLost(); }
    // Absolute device sectors, as ReadDeviceSectors answers (the recognisers'
    // reads); -1 without a reader.
    int ReadDeviceSectors(quint64 sector, void *buffer, quint32 byteCount) const;

private:
    ReadResult ReadAligned(quint64 offset, unsigned char *out, quint32 count, bool robust,
                           const UnreadFn &unread = {}) const;
    void MakeRobust(RobustReader::ProbeFn probe, const QString &sourcePath = QString());

    SectorReadFn m_read;
    RobustReader m_robust;
    DataFinder m_findData;
    quint32 m_sectorBytes = 0;
    quint64 m_start = 0;
    quint64 m_sectors = 0;
    quint64 m_bytes = 0;
    quint64 m_clusters = 0;
    quint64 m_fileSystemClusters = 0;
    NtfsGeometry m_geometry;
};
