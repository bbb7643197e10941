#pragma once

#include "platform/DiskToolAnswers.h"

#include <functional>

class LinuxDiskFacts;
class SysfsBlock;

// Answers the disk tools' questions from sysfs, libblkid and
// /proc/self/mountinfo, in the line layout the discovery reads. There is no
// CoreStorage, APFS or integrity protection here: those listings are empty
// and the protection status reads disabled, so every disk is walked from its
// own partition map.
class LinuxDiskToolAnswers : public DiskToolAnswers
{
public:
    // `sysfsRoot` and `devRoot` point at /sys and /dev; `mountInfo` gives the
    // text of /proc/self/mountinfo. Tests hand in trees and text of their own.
    LinuxDiskToolAnswers(const QString &sysfsRoot = QStringLiteral("/sys"),
                         const QString &devRoot = QStringLiteral("/dev"),
                         std::function<QString()> mountInfo = {});

    QStringList DiskInfo(const QString &identifier) override;
    QStringList DiskList(const QString &diskName) override;
    QStringList CoreStorageList() override { return {}; }
    QStringList ApfsList() override { return {}; }
    QStringList RegistryModelLines() override;
    QStringList RegistrySerialLines() override;
    QStringList SystemVersion() override { return {}; }
    QStringList IntegrityProtectionStatus() override;
    QStringList ApplePartitionListing(const QString &devicePath) override;
    QStringList GptListing(const QString &diskName) override;
    QStringList MbrListing(const QString &devicePath) override;

    // The personality text the answers give for a libblkid type ("vfat" with
    // version "FAT32" -> "MS-DOS FAT32"); empty for types the recovery does
    // not know, which then carry no file-system line at all.
    static QString PersonalityOf(const QString &blkidType, const QString &version);

    // The partition-type text for a libblkid entry type ("EFI" for the EFI
    // system partition, "Apple_Boot" ...); other types as given.
    static QString PartitionTypeOf(const QString &entryType);

private:
    QString NameOfRootDevice() const;
    quint32 SectorUnits(const QString &disk) const; // sector size / 512, at least 1
    QString DevicePathOf(const QString &name) const;
    QStringList RegistryLines(const std::function<QString(const LinuxDiskFacts &, const QString &)> &line);

    QString m_sysfsRoot;
    QString m_devRoot;
    std::function<QString()> m_mountInfo;
};
