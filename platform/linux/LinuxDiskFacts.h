#pragma once

#include "platform/linux/SysfsBlock.h"
#include "platform/linux/UdevProperties.h"

#include <QString>

// Facts about one whole disk that several Linux backends need, from sysfs
// with the udev database where there is one.
class LinuxDiskFacts
{
public:
    LinuxDiskFacts(const SysfsBlock &sysfs, const UdevProperties &udev) : m_sysfs(sysfs), m_udev(udev) {}

    // Whether the disk is one the user could recover from: not a RAM disk,
    // not an idle loop device, not a slot without a medium.
    bool IsListedDisk(const QString &name) const;

    bool IsLoop(const QString &name) const { return name.startsWith(QLatin1String("loop")); }
    bool IsOptical(const QString &name) const { return name.startsWith(QLatin1String("sr")); }

    // Maker and model text ("Kingston DataTraveler 3.0"); the image file's
    // name for a loop device; the kernel name when nothing better is known.
    QString ModelText(const QString &name) const;

    QString Serial(const QString &name) const;

    // "USB", "NVMe", "SATA", "Virtual", "Loop", "MMC" or "SCSI".
    QString Protocol(const QString &name) const;

    // 1 block storage, 2 CD, 4 DVD or Blu-ray.
    quint32 MediaKind(const QString &name) const;

private:
    const SysfsBlock &m_sysfs;
    const UdevProperties &m_udev;
};
