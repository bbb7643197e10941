#pragma once

#include "device/DiskSectorReader.h"
#include "device/MediumIdentity.h"
#include "device/VOLUMEINFO.h"

#include <QByteArray>

// Reads the identity of a disk or of a volume of one (MediumIdentity): a few
// sectors at its start, and for a disk the first sector of each volume its
// MBR names, each in one request. A start that does not read gives an
// identity that is not known: no read is split or asked again for it.
class MediumIdentityProbe
{
public:
    explicit MediumIdentityProbe(const DiskSectorReader &reader) : m_reader(reader) {}

    // The record's identity, read from its device (the volume's first sectors
    // for a volume, the disk's for a disk). Images and optical discs are
    // known by their path: not known here.
    static MediumIdentity Read(const VOLUMEINFO &record);

    // The identity of the volume whose first sector is `start`.
    MediumIdentity OfVolume(quint64 start) const;
    // The identity of the whole disk of `sectors` sectors.
    MediumIdentity OfDisk(quint64 sectors) const;

    // The identity the first bytes of a volume give (at least its first 2 KiB
    // for an HFS+ header; fewer only lose that): a file system's serial, else
    // a digest of the bytes.
    static MediumIdentity FromVolumeHead(const QByteArray &head);
    // The serial of a FAT, exFAT, NTFS boot sector or an HFS+ header in the
    // head; not known when it holds none.
    static MediumIdentity SerialOf(const QByteArray &head);

private:
    // The volume's first bytes (at least 2 KiB); false when none read.
    bool ReadHead(quint64 start, QByteArray *head) const;

    const DiskSectorReader &m_reader;
};
