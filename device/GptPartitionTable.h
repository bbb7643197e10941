#pragma once

#include "device/DiskSectorReader.h"
#include "device/PARTITIONNODE.h"

#include <QByteArray>
#include <QList>

// Reads the entries of a GUID partition table from the first sectors of a
// disk (sector 1 holds the "EFI PART" header, the entries start at sector 2).
class GptPartitionTable
{
public:
    enum class Result { Read, NotRecognised };

    // Disk walks leave out Apple boot and APFS container entries and entries
    // named "Booter..."; image walks list APFS containers as APFS volumes and
    // take every other entry as it is.
    enum class Flavor { Disk, Image };

    GptPartitionTable(const DiskSectorReader &reader, Flavor flavor) : m_reader(reader), m_flavor(flavor) {}

    // Appends one node per listed entry. NotRecognised when the first entry
    // is of none of the types the walk starts from: the caller then reads the
    // disk as MBR-partitioned.
    Result Read(const QByteArray &firstSectors, QList<PARTITIONNODE> *nodes) const;

    // Entries the table may hold at most (bounds a header's count).
    static constexpr quint32 MaxEntries = 4096;

private:
    bool AddEntry(const QByteArray &entry, QList<PARTITIONNODE> *nodes) const;

    const DiskSectorReader &m_reader;
    Flavor m_flavor;
};
