#pragma once

#include "platform/DiskReadCheck.h"

#include <QList>
#include <QString>

// A medium's name as the system reports it.
struct MediumVolumeName
{
    QString BsdName;
    QString VolumeName; // empty when the medium carries no volume name
};

// Volume names of every medium that has a device node (disks and partitions).
class VolumeNameSource : public DiskReadCheck
{
public:
    virtual ~VolumeNameSource() = default;
    // Only media the system can describe are listed; partitions only (whole
    // disks never carry a volume record's name).
    virtual QList<MediumVolumeName> VolumeNames() = 0;
    // The names of one whole disk's partitions (by its kernel name); those
    // of every medium where the source cannot tell them apart.
    virtual QList<MediumVolumeName> VolumeNamesOfDisk(const QString &diskName)
    {
        Q_UNUSED(diskName);
        return VolumeNames();
    }
};
