#pragma once

#include <QString>
#include <QtGlobal>

struct VOLUMEINFO;

// Where an HFS-family volume lies on its device, in 512-byte sectors from
// the device's first byte (the unit of these volumes' own structures).
struct HfsVolumePlace
{
    QString DevicePath;
    // The HFS path: the volume starts with a master directory block two
    // sectors into its partition (classic HFS, or an HFS wrapper around an
    // HFS Plus volume). Otherwise an HFS Plus or HFSX volume header lies two
    // sectors into the volume.
    bool MasterDirectoryBlock = false;
    quint64 StartSector = 0;    // first sector of an HFS Plus/HFSX volume
    quint64 HfsStartSector = 0; // first sector of an HFS partition
    quint64 SectorCount = 0;    // length from the first sector; 0 when unknown

    // The volume's first sector (of the partition on the HFS path).
    quint64 FirstSector() const { return MasterDirectoryBlock ? HfsStartSector : StartSector; }
    // The sector after the volume's last; the largest number when the length is unknown.
    quint64 EndSector() const;

    // From a volume record, whose sector numbers count the record's own
    // sector size (512 when it is not a multiple of 512).
    static HfsVolumePlace FromRecord(const VOLUMEINFO &volume);
};
