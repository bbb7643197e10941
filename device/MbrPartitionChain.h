#pragma once

#include "device/DiskSectorReader.h"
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
class MbrPartitionChain
{
public:
    static constexpr int MaxDepth = 128;
    static constexpr int MaxTables = 1024;
    static constexpr int MaxNodes = 1024;

    // diskSectors: the disk's length in sectors (0: not known). A partition
    // that starts past it is left out, one that runs past it is cut there.
    explicit MbrPartitionChain(const DiskSectorReader &reader, quint64 diskSectors = 0)
        : m_reader(reader), m_diskSectors(diskSectors) {}

    // Reads the table at `sector` (0 for the MBR) and everything it links to,
    // appending partitions to `nodes`. True when a partition was appended or
    // an extended partition followed.
    bool Read(quint32 sector, QList<PARTITIONNODE> *nodes);

private:
    // Sector numbers are sums of 32-bit fields: kept in 64 bits, they never wrap.
    bool ReadTable(quint64 sector, int depth, QList<PARTITIONNODE> *nodes);
    // Probes the slot's partition and appends its node; false when it makes none.
    bool AddNode(const QByteArray &slot, quint8 type, QList<PARTITIONNODE> *nodes);
    bool FollowExtended(quint32 slotStart, int depth, QList<PARTITIONNODE> *nodes);
    // Whether `sector` carries the boot signature a partition table ends with.
    bool StartsWithRecord(quint64 sector) const;

    const DiskSectorReader &m_reader;
    quint64 m_diskSectors = 0;
    quint64 m_baseSector = 0;
    quint64 m_extendedStart = 0;
    quint32 m_driveCounter = 1;
    int m_tablesRead = 0;
    QSet<quint64> m_visited;
};
