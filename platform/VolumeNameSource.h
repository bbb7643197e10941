#pragma once

#include <QList>
#include <QString>

// A medium's name as the system reports it.
struct MediumVolumeName
{
    QString BsdName;
    QString VolumeName; // empty when the medium carries no volume name
};

// Volume names of every medium that has a device node (disks and partitions).
class VolumeNameSource
{
public:
    virtual ~VolumeNameSource() = default;
    // Only media the system can describe are listed; partitions only (whole
    // disks never carry a volume record's name).
    virtual QList<MediumVolumeName> VolumeNames() = 0;
};
