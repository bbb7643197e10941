/*
 * Replaces a list of system volume names, keyed by device name, on each load and copies them into
 * matching partition records, so a load has to come before ApplyDiskArbitrationNames.
 */
#include "device/VolumeNameList.h"

#include "platform/VolumeNameSource.h"

void VolumeNameList::LoadDiskArbitrationNames(VolumeNameSource &source)
{
    Keep(source.VolumeNames());
}

void VolumeNameList::LoadDiskArbitrationNames(VolumeNameSource &source, const QStringList &diskNames)
{
    QList<MediumVolumeName> names;
    for (const QString &disk : diskNames)
        names += source.VolumeNamesOfDisk(disk);
    Keep(names);
}

void VolumeNameList::Keep(const QList<MediumVolumeName> &names)
{
    m_nodes.clear();
    for (const MediumVolumeName &m : names) {
        if (m.BsdName.isEmpty())
            continue;
        // Both texts are cut to the record's field sizes: the byte count is halved for two-byte
        // units, and the device name stays one short of its field.
        m_nodes.append({m.VolumeName.left(VOLUMEINFO::VolumeNameBytes / 2),
                        m.BsdName.left(VOLUMEINFO::BsdNameBytes - 1)});
    }
}

void VolumeNameList::ApplyDiskArbitrationNames(QList<VOLUMEINFO> &devices) const
{
    for (VOLUMEINFO &r : devices) {
        const bool eligible = r.ParentNumber != 0 && !r.DiskutilVolume && !r.ApfsVolume && !r.Hidden;
        if (!eligible || r.StartSector == 0 || r.PartitionScheme == PartitionSchemeCode::None)
            continue;
        for (const DANAMENODE &node : m_nodes) {
            if (node.BsdName != r.BsdName)
                continue;
            // An empty name keeps the record's present one, yet the search still ends at this
            // first match.
            if (!node.Name.isEmpty())
                r.SetDisplayName(node.Name);
            break;
        }
    }
}
