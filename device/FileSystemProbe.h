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
    quint8 SectorsPerCluster = 0; // NTFS geometry: byte 13
    quint64 MftStartSector = 0;   // NTFS: MFT cluster x sectors per cluster
    QByteArray BootSector;        // the sector read (zeros where unreadable)
};

// The probes that look at a partition's own first sectors: exFAT or NTFS,
// the FAT kind, HFS / HFS+ / HFSX with the HFS wrapper, the NTFS volume label,
// and a file system written at sector 0 of an unpartitioned medium. Every
// read is zero-filled first, so a failed read matches no signature.
class FileSystemProbe
{
public:
    explicit FileSystemProbe(const DiskSectorReader &reader) : m_reader(reader) {}

    // Reads the sector: "EXFAT" at 3 is exFAT; with `ntfsTest` "NTFS" at 3 is
    // NTFS and anything else neither; without it anything else counts as NTFS
    // with the geometry read from the sector.
    WindowsBootProbe ProbeWindowsBootSector(quint64 sector, bool ntfsTest) const;

    // FAT kind from the file-system text in front of the boot code: 11 for
    // FAT32, 4 for FAT16, 0 when the text names neither.
    static quint8 ProbeFatKindText(const QByteArray &bootSector);

    // Looks at sector StartSector + 2 of an Apple-map HFS partition and sets
    // the record's file system, names and, for an HFS wrapper, the extent of
    // the embedded HFS+ volume.
    void ProbeHfsVolume(VOLUMEINFO &record) const;

    // Sector `start` + 2 begins with "HX" (an HFSX volume header).
    bool IsHfsxVolume(quint64 start) const;

    // The volume name of an NTFS volume whose MFT starts at `mftStartSector`
    // (from the volume's first sector); "Untitled-NT" when none is found.
    QString ReadNtfsVolumeLabel(quint64 mftStartSector, const QByteArray &bootSector) const;

    // A FAT, NTFS or exFAT volume written at sector 0 of `firstSectors`;
    // false when there is none.
    bool RecognizeWholeMedium(const QByteArray &firstSectors, PARTITIONNODE *node) const;

    // The end of an NTFS volume written at sector 0 of an unpartitioned
    // medium of mediumSectors sectors (0 when unknown): the boot sector's
    // count when the volume it gives fits the medium; else the count of the
    // backup boot sector in the medium's last sector, cut to the medium;
    // else the medium's end. A damaged count never makes a volume of one
    // sector or one larger than its medium.
    void FitNtfsToMedium(quint64 mediumSectors, PARTITIONNODE *node) const;

private:
    const DiskSectorReader &m_reader;
};
