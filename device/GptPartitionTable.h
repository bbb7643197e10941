#pragma once

#include "device/DiskSectorReader.h"
#include "device/PARTITIONNODE.h"

#include <QByteArray>
#include <QList>

// Reads the entries of a GUID partition table from the first sectors of a
// disk (sector 1 holds the "EFI PART" header, the entries start at sector 2).
// The entries are read as the walk reaches them, a few sectors at a time, and
// only from the first WindowSectors sectors of the disk.
class GptPartitionTable
{
public:
    enum class Result { Read, NotRecognised };

    // Disk walks leave out Apple boot and APFS container entries and entries
    // named "Booter..."; image walks list APFS containers as APFS volumes and
    // take every other entry as it is.
    enum class Flavor { Disk, Image };

    // diskSectors: the disk's length in sectors (0: not known). An entry that
    // starts past it is left out, one that runs past it is cut there.
    GptPartitionTable(const DiskSectorReader &reader, Flavor flavor, quint64 diskSectors = 0)
        : m_reader(reader), m_flavor(flavor), m_diskSectors(diskSectors) {}

    // Appends one node per listed entry. `head` holds the disk's sectors 0
    // and 1 (the header in sector 1); shorter reads as zeros. NotRecognised
    // when the first entry is of none of the types the walk starts from: the
    // caller then reads the disk as MBR-partitioned.
    Result Read(const QByteArray &head, QList<PARTITIONNODE> *nodes) const;

    // Entries the table may hold at most (bounds a header's count).
    static constexpr quint32 MaxEntries = 4096;
    // An entry is read only where it ends inside the disk's first this many sectors.
    static constexpr quint32 WindowSectors = 1000;
    // The bytes of entries read at once (whole sectors, at least two).
    static constexpr quint32 ChunkBytes = 16384;

private:
    bool AddEntry(const QByteArray &entry, QList<PARTITIONNODE> *nodes) const;

    const DiskSectorReader &m_reader;
    Flavor m_flavor;
    quint64 m_diskSectors = 0;
};
