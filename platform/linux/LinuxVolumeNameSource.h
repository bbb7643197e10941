#pragma once

#include "platform/VolumeNameSource.h"

// Volume labels of the partitions of every listed disk, read with libblkid.
class LinuxVolumeNameSource : public VolumeNameSource
{
public:
    LinuxVolumeNameSource(const QString &sysfsRoot = QStringLiteral("/sys"),
                          const QString &devRoot = QStringLiteral("/dev"));
    QList<MediumVolumeName> VolumeNames() override;

private:
    QString m_sysfsRoot;
    QString m_devRoot;
};
