#pragma once

#include <QByteArray>
#include <QtGlobal>

// What a file-system reader keeps of a finished scan so that its finds can be
// read back later without scanning again: the state block of a
// scan-information file, as plain values. The readers fill and take it; the
// scan-information codec stores it field by field.

// FAT12/16/32 (CDosPartition).
struct FatReaderState
{
    quint32 FatSectors = 0;       // sectors of one FAT
    quint8 Kind = 0;              // 0 FAT12, 1 FAT16, 2 FAT32
    quint8 Mode = 2;              // FAT copy in use: 0 first, 1 second, 2 none
    quint32 ClusterCount = 0;     // highest cluster number the reader works with
    QByteArray Fat;               // FatSectors x sector size bytes (zeros when none is held)
    quint8 SectorsPerCluster = 0;
    quint32 RootDirSectors = 0;
    quint32 ReservedSectors = 0;
    quint8 AbsoluteSectors = 0;   // 1: locations count from the device's first sector
};

// exFAT (CexFAT).
struct ExFatReaderState
{
    quint32 SectorsPerCluster = 0;
    quint32 ClustersInUse = 0;    // from the allocation bitmap
    quint8 BootState = 0;         // 3 once an exFAT boot sector was read
    quint8 Mode = 2;              // 2: no FAT, files are contiguous runs
    quint32 FatLength = 0;        // sectors
    quint32 RootCluster = 0;
    quint32 FatOffset = 0;        // sectors
    quint32 ClusterCount = 0;
    QByteArray Fat;               // FatLength x sector size bytes when Mode is not 2, else empty
    quint8 AbsoluteSectors = 0;
};

// NTFS (NTFileSys).
struct NtfsReaderState
{
    quint16 SectorsPerCluster = 0;
    quint64 MftSector = 0;        // first sector of the MFT, from the volume's start
    quint64 MirrorSector = 0;     // first sector of the MFT mirror, from the volume's start
    quint32 RunCount = 0;         // entries of RunTable
    quint16 FirstRecord = 0;      // first record of the record-location table
    quint32 LocationCount = 0;    // 18-byte entries of LocationTable
    quint8 HasRunTable = 0;       // 1: RunTable follows, 0: LocationTable follows
    QByteArray RunTable;          // 14-byte RUNENTRY items (NtfsRunEntryCodec)
    QByteArray LocationTable;     // LocationCount x 18 bytes
    quint8 RawMode = 0;           // the MFT could not be used; locations are absolute sectors
};

// The state block of one scan: the volume's sector count (stored only for
// images), and the block of the scan's file system.
struct ScanReaderState
{
    quint64 SectorCount = 0;
    FatReaderState Fat;
    ExFatReaderState ExFat;
    NtfsReaderState Ntfs;
};
