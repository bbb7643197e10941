/*
 * Collects partition names with their volume labels. Both public queries end in one walk over the
 * sysfs disks, which filters them, probes each partition's device node and falls back to udev. The
 * sysfs and udev readers are made anew for each walk, so only the two root paths last between
 * calls.
 */
#include "platform/linux/LinuxVolumeNameSource.h"

#include "platform/linux/BlkidProbe.h"
#include "platform/linux/LinuxDiskFacts.h"
#include "platform/linux/SysfsBlock.h"
#include "platform/linux/UdevProperties.h"

LinuxVolumeNameSource::LinuxVolumeNameSource(const QString &sysfsRoot, const QString &devRoot)
    : m_sysfsRoot(sysfsRoot), m_devRoot(devRoot)
{
}

QList<MediumVolumeName> LinuxVolumeNameSource::VolumeNames()
{
    return NamesOf({});
}

QList<MediumVolumeName> LinuxVolumeNameSource::VolumeNamesOfDisk(const QString &diskName)
{
    // An empty diskName means no filter here, so it gives the labels of every listed disk.
    return NamesOf(diskName);
}

QList<MediumVolumeName> LinuxVolumeNameSource::NamesOf(const QString &onlyDisk)
{
    const SysfsBlock sysfs(m_sysfsRoot);
    const UdevProperties udev;
    const LinuxDiskFacts facts(sysfs, udev);
    QList<MediumVolumeName> names;
    for (const QString &disk : sysfs.WholeDisks()) {
        if ((!onlyDisk.isEmpty() && disk != onlyDisk) || !facts.IsListedDisk(disk))
            continue;
        // A disk found to answer no more is not read.
        const bool readable = MayReadDisk(m_devRoot + QLatin1Char('/') + disk);
        for (const SysfsPartition &p : sysfs.Partitions(disk)) {
            // The device itself first; the udev database where it cannot be read.
            const BlkidFacts probe = readable ? BlkidProbe::Probe(m_devRoot + QLatin1Char('/') + p.Name) : BlkidFacts();
            // The fallback depends on Probed, not on the label: a probed volume without a label
            // keeps its empty one. Partitions without a label are still listed.
            const QString label = probe.Probed ? probe.Label : udev.Property(p.Name, "ID_FS_LABEL");
            names.append({p.Name, label});
        }
    }
    return names;
}
