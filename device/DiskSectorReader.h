#pragma once

#include "device/RobustReader.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reads whole sectors of one disk or image with that disk's own sector size,
// through the process's sector source (read-only). Used by the partition-map
// walks, which must not depend on the process-wide sector size.
//
// Every read is the robust read of the judgement handed in (RobustReader, a
// sector its unit): one request through the cache; where it fails, the
// sectors from the failure on are read past the cache once each, and a sector
// that failed before is not asked again. Its outcome judges the source with
// every other read of that judgement: once it finds the source lost, every
// read of this reader (and of any sharing that judgement) fails at once
// without asking the device. A dead medium, whose failed reads may each wait
// seconds for a time-out, is thus asked a few reads here, not every sector a
// walk would look at.
class DiskSectorReader
{
public:
    // Sector sizes outside [MinSectorSize, MaxSectorSize] are refused: every
    // read then fails.
    static constexpr quint32 MinSectorSize = 512;
    static constexpr quint32 MaxSectorSize = 16384;

    // The source is judged by the reads of this reader alone.
    DiskSectorReader(const QString &path, quint32 sectorSize);
    // The source is judged by `judgement` (offsets: bytes of path), shared
    // with whatever else reads through it.
    DiskSectorReader(const QString &path, quint32 sectorSize, const RobustReader &judgement);

    // The same disk, read in sectors of another size, judged as this one.
    DiskSectorReader WithSectorSize(quint32 sectorSize) const;

    bool IsUsable() const { return m_usable; }
    // Whether the disk opens at all (nothing is read): false when it is
    // gone or the program may not read it.
    bool Opens() const;
    quint32 SectorSize() const { return m_sectorSize; }
    const QString &Path() const { return m_path; }
    // Whether the source was judged lost (it no longer answers past the
    // cache): every read fails at once until the next piece of work.
    bool SourceLost() const { return m_judgement.SourceLost(); }
    const RobustReader &Judgement() const { return m_judgement; }

    // Reads `count` sectors from `sector` into `out`, which is resized to
    // count x sector size and zero-filled first. Returns the bytes read: the
    // full length, fewer at the end of the device, 0 past it, -1 when a
    // sector failed (out is then all zeros).
    qint64 Read(quint64 sector, quint32 count, QByteArray *out) const;
    // As Read, but the sectors that read are kept where others fail, so
    // that one bad sector costs only its own bytes (zeros). Returns the
    // bytes of the sectors that read; -1 when none did.
    qint64 ReadEachSector(quint64 sector, quint32 count, QByteArray *out) const;
    // As Read, for a structure kept twice: a request that fails is not split
    // into its sectors (one failed read; its copy is asked instead).
    qint64 ReadOnce(quint64 sector, quint32 count, QByteArray *out) const;

    // A judgement of path's source by its own reads: the probes past the
    // cache stay before endByte (~0: not known), and what it finds is shared
    // only with its copies (RobustReader::OfGate).
    static RobustReader OwnJudgement(const QString &path, quint64 endByte = ~quint64(0));

private:
    // The robust read of count sectors from sector into out (zero-filled);
    // *refused: nothing was asked (an unusable reader, no sectors, a sector
    // past any offset).
    RobustReader::Result ReadRobust(quint64 sector, quint32 count, QByteArray *out, bool *refused,
                                    bool once = false) const;
    // Read (once: ReadOnce): the bytes read, -1 where a sector failed.
    qint64 ReadWhole(quint64 sector, quint32 count, QByteArray *out, bool once) const;

    QString m_path;
    quint32 m_sectorSize;
    bool m_usable;
    RobustReader m_judgement;
};
