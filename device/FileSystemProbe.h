#pragma once

#include "device/DiskSectorReader.h"
#include "device/PARTITIONNODE.h"
#include "device/VOLUMEINFO.h"

#include <QByteArray>
#include <QString>

// What the first sector of a Windows-type partition holds.
struct WindowsBootProbe
{
    enum class Kind { Neither, ExFat, Ntfs };
    Kind FileSystem = Kind::Neither;
    quint8 SectorsPerCluster = 0; // NTFS geometry: byte 13 decoded, 0 where that does not fit a byte
    quint64 MftStartSector = 0;   // NTFS: MFT cluster x sectors per cluster
    QByteArray BootSector;        // the sector read (zeros where unreadable)
};

// What a volume's own sectors say it holds, found by ProbeVolume.
struct VolumeProbe
{
    enum class Kind { None, Fat, ExFat, Ntfs, Hfs };
    // The file system whose boot sector (or volume header) reads.
    Kind FileSystem = Kind::None;
    // Only a backup copy of it reads (FAT32 sector 6, the exFAT backup boot
    // region, the NTFS copy in the last sector, the HFS alternate header).
    bool FromBackup = false;
    // Nothing reads, but the sectors carry a file system's marks (its type
    // text, the FAT32 information sector): the kind they point to.
    Kind Traces = Kind::None;
    quint8 FatKindCode = 0;           // FAT: 11 FAT32, 4 FAT16, 0 otherwise
    quint8 NtfsSectorsPerCluster = 0; // NTFS geometry: byte 13 decoded, 0 where that does not fit a byte
    quint64 MftStartSector = 0;       // NTFS: MFT cluster x sectors per cluster
    bool Hfsx = false;                // HFS: an HFSX volume header
    // The file system's own length in the disk's sectors (0: not known).
    quint64 FileSystemSectors = 0;
    // Bytes of one of the file system's own sectors, as its boot sector
    // states them (FAT, exFAT, NTFS; 0 otherwise).
    quint32 SectorBytes = 0;
    // The boot sector that read (FAT, exFAT, NTFS), zeros otherwise.
    QByteArray BootSector;
};

// The probes that look at a partition's own first sectors: exFAT or NTFS,
// the FAT kind, HFS / HFS+ / HFSX with the HFS wrapper, the NTFS volume label,
// and a file system written at sector 0 of an unpartitioned medium. Every
// read is zero-filled first, so a failed read matches no signature.
class FileSystemProbe
{
public:
    explicit FileSystemProbe(const DiskSectorReader &reader) : m_reader(reader) {}

    // What the volume at sector `start` holds, by its own sectors, whatever
    // its partition type: a FAT, exFAT or NTFS boot sector at `start`, an HFS
    // volume header at `start` + 2; where none reads, their backups inside
    // the volume's `sectors` (0: not known; backups at its end are then not
    // looked at). Where two file systems read, `hint` (the kind the partition
    // map names) decides, else the first of exFAT, NTFS, FAT, HFS.
    // diskSectors bounds what a FAT boot sector may claim (0: not known).
    VolumeProbe ProbeVolume(quint64 start, quint64 sectors, quint64 diskSectors,
                            VolumeProbe::Kind hint = VolumeProbe::Kind::None) const;

    // Reads the sector: "EXFAT" at 3 is exFAT; with `ntfsTest` "NTFS" at 3 is
    // NTFS and anything else neither; without it anything else counts as NTFS
    // with the geometry read from the sector.
    WindowsBootProbe ProbeWindowsBootSector(quint64 sector, bool ntfsTest) const;

    // FAT kind from the file-system text in front of the boot code: 11 for
    // FAT32, 4 for FAT16, 0 when the text names neither.
    static quint8 ProbeFatKindText(const QByteArray &bootSector);

    // The sectors per cluster an NTFS boot sector's byte 13 gives: a power of
    // two up to 128 as it stands; above 0x80 a negative power of two,
    // 2^-(signed byte), down to 0xF4 (4096 sectors: the 2 MiB clusters of a
    // volume of 512-byte sectors). 0 for any other value.
    static quint32 NtfsSectorsPerCluster(quint8 value);

    // Looks at sector StartSector + 2 of an Apple-map HFS partition and sets
    // the record's file system, names and, for an HFS wrapper, the extent of
    // the embedded HFS+ volume.
    void ProbeHfsVolume(VOLUMEINFO &record) const;

    // Sector `start` + 2 begins with "HX" (an HFSX volume header).
    bool IsHfsxVolume(quint64 start) const;

    // The volume name of an NTFS volume whose MFT starts at `mftStartSector`
    // (from the volume's first sector); "Untitled-NT" when none is found.
    QString ReadNtfsVolumeLabel(quint64 mftStartSector, const QByteArray &bootSector) const;

    // Whether the partition at `start` (of `sectors`, 0: not known) was never
    // formatted, or wiped: its first sectors, where every file system this
    // program reads keeps its boot sector and the marks ProbeVolume looks
    // for, all read and hold only zeros, and no NTFS master file table
    // begins where formatters put one. For a partition in which ProbeVolume
    // found nothing.
    bool IsBlank(quint64 start, quint64 sectors) const;

    // A FAT, NTFS or exFAT volume written at sector 0 of `firstSectors`;
    // false when there is none. mediumSectors: the medium's size in its own
    // sectors, 0 when unknown.
    bool RecognizeWholeMedium(const QByteArray &firstSectors, PARTITIONNODE *node,
                              quint64 mediumSectors = 0) const;

    // A file system written at sector 0 of an unpartitioned medium whose
    // first sector reads as none (RecognizeWholeMedium found nothing): the
    // backups of its boot sector (FAT32 sector 6, the exFAT backup boot
    // region at sector 12, the NTFS copy in the medium's last sector, the HFS
    // alternate header). An NTFS copy whose volume is shorter than the
    // medium places the volume's start that many sectors before the medium's
    // end (a disk's last partition, its table unreadable). When none reads
    // but the medium's first sectors carry
    // a FAT, exFAT or NTFS file system's marks (for NTFS, the first record
    // of its MFT where formatters put it), a node of that kind over the
    // whole medium with `Unreadable` set. False when neither.
    bool RecognizeWholeMediumFromBackups(PARTITIONNODE *node, quint64 mediumSectors) const;

    // The length, in the medium's sectors, of an exFAT volume written at
    // sector 0 whose main boot sector gives none the medium holds: its
    // backup boot sector's where that one can be used and fits the medium,
    // else the medium's size.
    quint64 ExFatBackupSectors(quint64 mediumSectors) const;

    // The end of an NTFS volume written at sector 0 of an unpartitioned
    // medium of mediumSectors sectors (0 when unknown): the boot sector's
    // count when the volume it gives fits the medium; else the count of the
    // backup boot sector in the medium's last sector, cut to the medium;
    // else the medium's end. A damaged count never makes a volume of one
    // sector or one larger than its medium.
    void FitNtfsToMedium(quint64 mediumSectors, PARTITIONNODE *node) const;

private:
    static bool ExFatRegionTraces(const QByteArray &firstSectors, quint32 s);
    bool ExFatBackupStates(quint64 sector, const QByteArray &boot, quint64 bytes) const;
    bool NtfsMftTraces(quint64 start, quint64 end) const;

    const DiskSectorReader &m_reader;
};
