/*
 * Turns the whole disks found in sysfs into WholeMedium records, keeping those LinuxDiskFacts
 * lists; the object stores just the root path and builds new readers per call.
 */
#include "platform/linux/LinuxDiskEnumerator.h"

#include "platform/linux/LinuxDiskFacts.h"

LinuxDiskEnumerator::LinuxDiskEnumerator(const QString &sysfsRoot) : m_sysfsRoot(sysfsRoot) {}

QList<WholeMedium> LinuxDiskEnumerator::WholeMedia()
{
    // `facts` holds references to these two, so they must be declared first and outlive it.
    const SysfsBlock sysfs(m_sysfsRoot);
    const UdevProperties udev;
    const LinuxDiskFacts facts(sysfs, udev);
    QList<WholeMedium> media;
    for (const QString &name : sysfs.WholeDisks()) {
        if (!facts.IsListedDisk(name))
            continue;
        WholeMedium medium;
        medium.BsdName = name;
        medium.RegistryName = facts.ModelText(name) + QLatin1String(" Media");
        const QString size = sysfs.Attribute(name, QStringLiteral("size"));
        // sysfs counts sizes in 512-byte units whatever the block size.
        bool sizeOk = false;
        const quint64 units = size.toULongLong(&sizeOk);
        // The limit is 2^55 - 1 units, so the product cannot wrap; 2048 units give 1048576 bytes.
        medium.HasSize = sizeOk && units <= (~quint64(0)) / 512;
        medium.SizeBytes = medium.HasSize ? units * 512 : 0;
        medium.MediaKind = facts.MediaKind(name);
        medium.Removable = sysfs.Attribute(name, QStringLiteral("removable")) == QLatin1String("1");
        medium.BlockSize = sysfs.LogicalBlockSize(name);
        media.append(medium);
    }
    return media;
}
