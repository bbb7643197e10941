#pragma once

#include "platform/DiskEnumerator.h"

// Whole media from sysfs (/sys/block) and the udev database: disks, card
// readers holding a card, optical discs and loop devices attached to an image
// file; RAM disks and idle loop devices are left out.
class LinuxDiskEnumerator : public DiskEnumerator
{
public:
    explicit LinuxDiskEnumerator(const QString &sysfsRoot = QStringLiteral("/sys"));
    QList<WholeMedium> WholeMedia() override;

private:
    QString m_sysfsRoot;
};
