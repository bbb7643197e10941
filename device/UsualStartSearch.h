#pragma once

#include "device/DiskSectorReader.h"
#include "device/PARTITIONNODE.h"

#include <QByteArray>
#include <QtGlobal>

// Where a sector of a partition map cannot be read (an MBR, an extended boot
// record), the volumes it listed are looked for where partitioning tools put
// them, by their own boot sectors: only a FAT, exFAT or NTFS volume whose boot
// sector (or its backup) reads and which fits where it is looked for counts.
// Extended boot records are told by their shape (the boot signature, a data
// slot and at most a link, all within bounds, the last two slots empty).
// Every search is a few reads, bounded by the limit it is given.
class UsualStartSearch
{
public:
    UsualStartSearch(const DiskSectorReader &reader, quint64 diskSectors) : m_reader(reader), m_diskSectors(diskSectors)
    {
    }

    // The disk's sectors in 1 MiB (1 for sectors larger than that).
    quint64 SectorsPerMiB() const;
    // `sector` rounded up to a 1 MiB boundary.
    quint64 UpToMiB(quint64 sector) const;

    // Whether a volume's first sectors (or its boot sector or the sectors of
    // its backups among them) read at all: a medium that no longer answers is
    // asked a few reads here, not a whole probe.
    bool AnyOfTheFirstSectorsReads(quint64 start) const;

    // The volume whose boot sector (or its FAT32 backup at +6, its exFAT
    // backup at +12) reads at `start` and which ends at or before `limit`, as
    // a node (no name, no partition scheme). Where `limit` is the disk's end
    // (and that is known), a volume that runs past it is taken too, cut
    // there: a copy that stops short of the disk it was made from. False
    // for anything else: no file system, one of unknown length, an HFS
    // header, one that runs into what lies behind `limit`.
    // `firstSectorsRead` (may be null) tells whether anything read there.
    bool SoundVolumeAt(quint64 start, quint64 limit, PARTITIONNODE *node, bool *firstSectorsRead = nullptr) const;

    // The logical volume of the extended boot record at `record`, which
    // cannot be read: where tools begin it behind its record (1 MiB, 63
    // sectors, 1 sector), ending at or before `limit`.
    bool LogicalBehindRecord(quint64 record, quint64 limit, PARTITIONNODE *node) const;

    // The link base of a record that is the first of its extended
    // partition: its links count from its own sector.
    static constexpr quint64 OwnSector = ~quint64(0);

    // Whether `sector`, read at sector `at`, has the shape of an extended
    // boot record of a partition ending before `limit`: a data slot behind
    // it, a link counted from `linkBase` to a record behind it, or none.
    // Where `linkBase` is OwnSector, from `at`.
    static bool LooksLikeRecord(const QByteArray &sector, quint64 at, quint64 linkBase, quint64 limit);

    // The first extended boot record (see LooksLikeRecord) in the sectors
    // from `from` up to and including the first 1 MiB boundary after it
    // (the next boundary when `from` is one itself), below `limit`: where
    // tools put the record of the next logical volume behind the end of one.
    // Where a sector there cannot be read, only `from`, the boundary at or
    // after it and that last sector are looked at. False when none is there.
    bool NextRecordFrom(quint64 from, quint64 linkBase, quint64 limit, quint64 *record) const;

    // What lies at the first of the 1 MiB boundaries looked at by BehindGap.
    enum class Found { Nothing, Volume, Record };

    // Partitions placed after free space (one deleted between others, or
    // placed there by hand) begin on a later 1 MiB boundary: the boundaries
    // after `from` (which was looked at), below `limit`, are looked at in
    // turn, each by one read of its first sectors, until one holds a sound
    // volume (SoundVolumeAt, found by its boot sector or the backup of it
    // among them) or, with `records`, the first extended boot record of an
    // extended partition (LooksLikeRecord, linked from its own sector). Each
    // boundary looked at spends one of `*budget`; boundaries whose sectors
    // cannot be read are passed over, and the search ends at the fourth in
    // a row (a medium failing there is not asked on and on).
    Found BehindGap(quint64 from, quint64 limit, bool records, quint64 *budget, PARTITIONNODE *node,
                    quint64 *record) const;

private:
    const DiskSectorReader &m_reader;
    quint64 m_diskSectors = 0;
};
