#pragma once

#include <QString>
#include <QtGlobal>

// One partition found by the GUID table, MBR chain or whole-medium readers,
// before it becomes a volume record.
struct PARTITIONNODE
{
    quint64 MftStartSector = 0; // NTFS: first MFT sector, from the partition start
    quint64 StartSector = 0;    // in the disk's sectors
    quint64 EndSector = 0;      // first sector behind the partition
    quint8 FsClass = 0;         // 0 HFS+ or unknown, 1 HFSX, 2 FAT, 3 exFAT, 4 NTFS, 5 APFS
    quint8 PartitionTypeCode = 0;
    quint8 NtfsSectorsPerCluster = 0;
    quint8 PartitionScheme = 0; // 2 GPT, 3 MBR chain, 0 whole medium or utility answer
    QString Name;               // at most 64 UTF-16 units
    // The file system's own length in the disk's sectors, where its boot
    // sector states one (0: not known).
    quint64 FileSystemSectors = 0;
    // A file system whose boot sector and its backups all fail to read.
    bool Unreadable = false;
    // Its sectors show no file system this program reads, and the map names
    // none it reads (a Microsoft reserved, BIOS boot or Linux partition), or
    // they are blank: no file system is named for it.
    bool FileSystemUnknown = false;
    // The map's entry ends before the file system does.
    bool EntryShorterThanFileSystem = false;
    // Where the map's entry ends when that lies past the disk's end (a copy
    // that stops short of the disk it was made from), EndSector being cut
    // there; 0 otherwise.
    quint64 EntryEndSector = 0;

    static constexpr int NameUnits = 64;
};
