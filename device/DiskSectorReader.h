#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reads whole sectors of one disk or image with that disk's own sector size,
// through the process's sector source (read-only). Used by the partition-map
// walks, which must not depend on the process-wide sector size.
class DiskSectorReader
{
public:
    // Sector sizes outside [MinSectorSize, MaxSectorSize] are refused: every
    // read then fails.
    static constexpr quint32 MinSectorSize = 512;
    static constexpr quint32 MaxSectorSize = 16384;

    DiskSectorReader(const QString &path, quint32 sectorSize);

    bool IsUsable() const { return m_usable; }
    quint32 SectorSize() const { return m_sectorSize; }
    const QString &Path() const { return m_path; }

    // Reads `count` sectors from `sector` into `out`, which is resized to
    // count x sector size and zero-filled first. Returns the bytes read: the
    // full length, fewer at the end of the device, 0 past it, -1 on error.
    qint64 Read(quint64 sector, quint32 count, QByteArray *out) const;
    // As Read, but where the read of the whole range fails each sector is
    // read alone, so that one bad sector costs only its own bytes (zeros).
    // Returns the bytes of the sectors that read; -1 when none did.
    qint64 ReadEachSector(quint64 sector, quint32 count, QByteArray *out) const;

private:
    QString m_path;
    quint32 m_sectorSize;
    bool m_usable;
};
