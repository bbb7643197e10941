#pragma once

#include "device/DiskSectorReader.h"
#include "device/FileSystemProbe.h"
#include "device/PARTITIONNODE.h"

#include <QByteArray>
#include <QList>

#include <functional>

// Reads the entries of a GUID partition table (sector 1 holds the "EFI PART"
// header; the entries usually start at sector 2). The entries are read as
// the walk reaches them, a few sectors at a time, and only from the first
// WindowSectors - 2 sectors of their array, wherever the header places it:
// a primary header whose checksum holds places them anywhere between itself
// and its first usable sector (sgdisk -j), any other at sector 2.
// Where the header's checksum holds, its entry count ends the table and an
// empty entry (a partition deleted in place) is passed over; otherwise the
// first empty entry ends it.
// Where the header in sector 1 cannot be read or fails its checksum, the
// backup header in the disk's last sector (and the entries it places, before
// it at the disk's end) is read instead, and where an entries sector cannot
// be read, the same sector of the other copy fills it.
class GptPartitionTable
{
public:
    enum class Result { Read, NotRecognised };

    // What a header must show to be taken. Signature: "EFI PART" is enough
    // (the protective MBR in sector 0 already says the disk is GUID
    // partitioned); a header whose checksum holds is still preferred.
    // Checksum: only a header whose checksum holds, and only where at least
    // one entry holds a file system that fits it (sector 0 could not be
    // read, so nothing else vouches for the table).
    enum class HeaderCheck { Signature, Checksum };

    // Disk walks leave out Apple boot and APFS container entries and entries
    // named "Booter..."; image walks list APFS containers as APFS volumes and
    // take every other entry as it is.
    enum class Flavor { Disk, Image };

    // diskSectors: the disk's length in sectors (0: not known). An entry that
    // starts past it is left out, one that runs past it is cut there.
    GptPartitionTable(const DiskSectorReader &reader, Flavor flavor, quint64 diskSectors = 0)
        : m_reader(reader), m_flavor(flavor), m_diskSectors(diskSectors) {}

    // Appends one node per listed entry (an EFI system partition that is the
    // first entry is not listed). `head` holds the disk's sectors 0 and 1
    // (the header in sector 1); shorter reads as zeros. A table whose header
    // and entries pass their checksums is read whatever its entries are.
    // NotRecognised when no header is taken, or when nothing vouches for the
    // entries and the first is of none of the types the walk starts from
    // (EFI system, basic data, HFS+). Where a sector of the entries reads in
    // neither copy (their checksum cannot be tested), the entries that read
    // are taken only when they lie inside the header's usable sectors and at
    // least one of them holds a file system that fits it.
    Result Read(const QByteArray &head, QList<PARTITIONNODE> *nodes,
                HeaderCheck check = HeaderCheck::Signature) const;

    // The sectors whose read failed while the table was read (the backup
    // header, entries sectors of either copy), each once, in the order met.
    // The header in sector 1 is not among them: the caller read it.
    const QList<quint64> &UnreadSectors() const { return m_unread; }
    // Whether the last Read took entries of which a sector read in neither
    // copy: the volumes listed there are missing.
    bool EntriesLost() const { return m_entriesLost; }

    // Entries the table may hold at most (bounds a header's count).
    static constexpr quint32 MaxEntries = 4096;
    // An entry is read only where it ends inside the first this many sectors
    // less two of its array (of either copy: the primary's after the header
    // at sector 1, the backup's before the backup header at the disk's end).
    static constexpr quint32 WindowSectors = 1000;
    // The bytes of entries read at once (whole sectors, at least two).
    static constexpr quint32 ChunkBytes = 16384;

private:
    struct Header;
    class EntryReader;
    // Walks the entries of the copy placed by `header` (primary: at sector
    // 2; backup: where it says), filling unreadable sectors from the copy
    // whose entries start where `spare` says (may be empty). `verified` tells whether the entries' checksum
    // held, `lost` whether some sector of them read in neither copy,
    // `firstRecognised` whether the first entry is of a type the walk starts from.
    Result ReadCopy(const Header &header, std::function<bool(quint64 *)> spare, QList<PARTITIONNODE> *nodes,
                    bool *verified, bool *lost, bool *firstRecognised) const;
    Header ReadBackupHeader(const Header &primary) const;
    bool AddEntry(const QByteArray &entry, QList<PARTITIONNODE> *nodes) const;
    // The file system of the partition `node` places, by its own sectors, and
    // where they show none, by `hint` (the kind its type names).
    void SetFileSystemOf(VolumeProbe::Kind hint, PARTITIONNODE *node) const;
    void NoteUnread(quint64 sector) const;

    const DiskSectorReader &m_reader;
    Flavor m_flavor;
    quint64 m_diskSectors = 0;
    mutable QList<quint64> m_unread;
    mutable bool m_entriesLost = false;
};
