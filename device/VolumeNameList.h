#pragma once

#include "device/VOLUMEINFO.h"

#include <QList>
#include <QString>
#include <QStringList>

class VolumeNameSource;
struct MediumVolumeName;

// One volume name the system reports, by device name.
struct DANAMENODE
{
    QString Name;    // at most 128 UTF-16 units; empty when the system has none
    QString BsdName; // at most 23 characters
};

// The volume names the system reports for its media, given to the partition
// volumes found by the walk (which otherwise carry the map's or the file
// system's name).
class VolumeNameList
{
public:
    // Rebuilds the list from the system's answer.
    void LoadDiskArbitrationNames(VolumeNameSource &source);
    // The same for the partitions of these whole disks only (kernel names).
    void LoadDiskArbitrationNames(VolumeNameSource &source, const QStringList &diskNames);

    // Gives every eligible partition volume (not at sector 0, from a
    // partition map) the system's name for its device as display name.
    void ApplyDiskArbitrationNames(QList<VOLUMEINFO> &devices) const;

    const QList<DANAMENODE> &Nodes() const { return m_nodes; }

private:
    void Keep(const QList<MediumVolumeName> &names);

    QList<DANAMENODE> m_nodes; // also: g_DANameList
};
