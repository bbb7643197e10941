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
    const SysfsBlock sysfs(m_sysfsRoot);
    const UdevProperties udev;
    const LinuxDiskFacts facts(sysfs, udev);
    QList<MediumVolumeName> names;
    for (const QString &disk : sysfs.WholeDisks()) {
        if (!facts.IsListedDisk(disk))
            continue;
        for (const SysfsPartition &p : sysfs.Partitions(disk)) {
            // The device itself first; the udev database where it cannot be read.
            const BlkidFacts probe = BlkidProbe::Probe(m_devRoot + QLatin1Char('/') + p.Name);
            const QString label = probe.Probed ? probe.Label : udev.Property(p.Name, "ID_FS_LABEL");
            names.append({p.Name, label});
        }
    }
    return names;
}
