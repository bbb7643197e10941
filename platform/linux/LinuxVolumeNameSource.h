#pragma once

#include "platform/VolumeNameSource.h"

// Volume labels of the partitions of every listed disk, read with libblkid.
class LinuxVolumeNameSource : public VolumeNameSource
{
public:
    LinuxVolumeNameSource(const QString &sysfsRoot = QStringLiteral("/sys"),
                          const QString &devRoot = QStringLiteral("/dev"));
    QList<MediumVolumeName> VolumeNames() override;
    QList<MediumVolumeName> VolumeNamesOfDisk(const QString &diskName) override;

private:
    // Of every listed disk where onlyDisk is empty.
    QList<MediumVolumeName> NamesOf(const QString &onlyDisk);

    QString m_sysfsRoot;
    QString m_devRoot;
};
