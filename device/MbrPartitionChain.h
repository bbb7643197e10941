#pragma once

#include "device/DiskSectorReader.h"
#include "device/FileSystemProbe.h"
#include "device/PARTITIONNODE.h"

#include <QList>
#include <QSet>

// Reads an MBR partition table and the chain of extended boot records behind
// it. Data partitions of a table count from that table's own sector; links
// to further extended boot records count from the start of the first extended
// partition. Partitions are named "Drive 1", "Drive 2" ... in the order met.
//
// The chain comes from the disk, so it is bounded: a table already read is
// never read again (a link back into the chain ends that branch), the chain
// is followed at most MaxDepth records deep, and at most MaxTables tables and
// MaxNodes partitions are taken from one disk.
//
// An extended boot record that cannot be read (or reads as zeros, as a copy
// of a disk keeps a sector it could not read) keeps no copy: its logical
// volume is looked for where tools begin one behind its record, and the chain
// is taken on from the next record found behind that volume (see
// UsualStartSearch). The tables that could not be read are kept, and so are
// those gone to zeros, but for the first record of an extended partition
// that holds nothing (zeros behind it too, as tools leave an empty one).
// Extended partitions are those of type 0x05, 0x0F and 0x85.
class MbrPartitionChain
{
public:
    static constexpr int MaxDepth = 128;
    static constexpr int MaxTables = 1024;
    static constexpr int MaxNodes = 1024;

    // Whether a slot's type names an extended partition: 0x05 (CHS), 0x0F
    // (LBA) and 0x85 (as Linux partitioning tools may write it).
    static bool IsExtendedType(quint8 type) { return type == 0x05 || type == 0x0F || type == 0x85; }

    // diskSectors: the disk's length in sectors (0: not known). A partition
    // that starts past it is left out, one that runs past it is cut there.
    explicit MbrPartitionChain(const DiskSectorReader &reader, quint64 diskSectors = 0)
        : m_reader(reader), m_diskSectors(diskSectors) {}

    // Reads the table at `sector` (0 for the MBR) and everything it links to,
    // appending partitions to `nodes`. True when a partition was appended or
    // an extended partition followed.
    bool Read(quint32 sector, QList<PARTITIONNODE> *nodes);

    // Reads an extended partition whose first record stands at `record`
    // and which ends at or before `limit`, found without the table that
    // lists it, naming its partitions from "Drive firstDrive" on. True when
    // a partition was appended.
    bool ReadExtended(quint64 record, quint64 limit, quint32 firstDrive, QList<PARTITIONNODE> *nodes);

    // The sectors of the tables the last read could not read, in the order
    // met.
    const QList<quint64> &UnreadTables() const { return m_unreadTables; }
    // The sectors of the extended boot records the last read found all
    // zeros (nothing listed in them), in the order met.
    const QList<quint64> &ZeroedTables() const { return m_zeroedTables; }

private:
    // Sector numbers are sums of 32-bit fields: kept in 64 bits, they never wrap.
    bool ReadTable(quint64 sector, int depth, QList<PARTITIONNODE> *nodes);
    // Probes the slot's partition and appends its node; false when it makes none.
    bool AddNode(const QByteArray &slot, quint8 type, QList<PARTITIONNODE> *nodes);
    // The kind of a partition in whose sectors `probe` found no file system,
    // by `hint` (the kind its slot's type names; NTFS for the Windows types):
    // a blank one is marked unknown. False where it makes no node.
    bool KindOfUnrecognised(VolumeProbe::Kind hint, const VolumeProbe &probe, PARTITIONNODE *node,
                            VolumeProbe::Kind *kind) const;
    bool FollowExtended(quint32 slotStart, quint32 slotCount, int depth, QList<PARTITIONNODE> *nodes);
    // The logical volumes behind the extended boot record at `record`, which
    // cannot be read, and the chain from the next record behind them.
    bool FindLogicalsBehind(quint64 record, int depth, QList<PARTITIONNODE> *nodes);
    // Whether the sectors behind the extended boot record at `record` where
    // tools begin its logical volume (1 sector, 63 sectors, 1 MiB on) all
    // read as zeros: an extended partition that holds nothing yet.
    bool BlankBehind(quint64 record) const;
    // What the first sector of an extended partition reads as.
    enum class RecordRead { Record, Zeros, Other, Unreadable };
    RecordRead ReadRecordAt(quint64 sector) const;
    void Reset();

    const DiskSectorReader &m_reader;
    quint64 m_diskSectors = 0;
    quint64 m_baseSector = 0;
    quint64 m_extendedStart = 0;
    quint64 m_extendedEnd = 0; // the first sector behind the extended partition (0: not known)
    quint32 m_driveCounter = 1;
    int m_tablesRead = 0;
    QSet<quint64> m_visited;
    QList<quint64> m_unreadTables;
    QList<quint64> m_zeroedTables;
};
