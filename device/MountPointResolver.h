#pragma once

#include "device/PartitionToolListings.h"
#include "device/VOLUMEINFO.h"

#include <QHash>
#include <QList>
#include <QStringList>

class DiskToolAnswers;

// Completes the volume records of a partition-map walk with the names the
// system knows them by (from the partition listings of Apple maps, GUID
// tables and MBR tables) and, through those names, with their mount points,
// mounted state, boot-partition flag and, where the walk found none, their
// file system.
class MountPointResolver
{
public:
    explicit MountPointResolver(DiskToolAnswers &tools) : m_tools(tools) {}

    // Completes every eligible volume of `devices` (a volume not listed
    // through the tools and not hidden), Apple-map and GUID volumes first,
    // then the MBR volumes disk by disk.
    void GetMountPoints(QList<VOLUMEINFO> &devices);

    // The name of the Apple-map partition starting at `startSector`; with
    // `rawToBlock` the listing is asked for the block node of the disk.
    QString FindPdiskPartitionName(quint64 startSector, const QString &devicePath, bool rawToBlock);

    // The name of the GUID-table partition starting at `startSector`.
    QString GetGptBsdName(quint64 startSector, const QString &devicePath);

    // Names the nodes of one MBR disk from its listing.
    void ReadFdiskPartitions(const QString &devicePath, QList<FDISKNODE> *nodes);

    QString QueryFileSystem(const QString &bsdName);
    bool IsAppleBootPartition(const QString &bsdName);
    bool IsVolumeMounted(const QString &bsdName);
    QString QueryMountPoint(const QString &bsdName);

    // Mount point, boot flag, mounted state, boot-partition flag and file
    // system of a volume whose name is known.
    void CompleteVolume(VOLUMEINFO &record, const QString &bsdName);

private:
    void ResolveMbrVolumes(QList<VOLUMEINFO> &devices);
    const QStringList &Info(const QString &bsdName);

    DiskToolAnswers &m_tools;
    QHash<QString, QStringList> m_answers; // one answer per name and pass
};
