/*
 * Composes text listings in the layout of disk tools from the kernel's and libblkid's view of the
 * disks. Nearly all answers build a SysfsBlock anew, check the device name before using it in a
 * path, and return an empty list when the name is refused or absent. Content is probed through
 * libblkid after MayReadDisk has agreed for the whole disk; otherwise an empty BlkidFacts stands
 * in and the rows keep their sysfs values. Sizes start as 512-byte units and are converted to
 * bytes or to the disk's own sectors, depending on the listing.
 */
#include "platform/linux/LinuxDiskToolAnswers.h"

#include "platform/DeviceNaming.h"
#include "platform/linux/BlkidProbe.h"
#include "platform/linux/LinuxDiskFacts.h"
#include "platform/linux/MountInfoTable.h"
#include "platform/linux/SysfsBlock.h"

#include <QFile>

namespace {

QString Line(const char *key, const QString &value)
{
    // The negative width pads the key on the right to 26 characters, so values line up in one
    // column. The value is filled in last, so a "%1" inside a volume label stays as it is.
    return QStringLiteral("   %1 %2").arg(QLatin1String(key), -26).arg(value);
}

QString RoundedSize(quint64 bytes)
{
    // Units are decimal: 1500000000 bytes read "1.5 GB", and 512 bytes read "0.5 KB".
    if (bytes >= 1000000000ULL)
        return QString::number(double(bytes) / 1e9, 'f', 1) + QLatin1String(" GB");
    if (bytes >= 1000000ULL)
        return QString::number(double(bytes) / 1e6, 'f', 1) + QLatin1String(" MB");
    return QString::number(double(bytes) / 1e3, 'f', 1) + QLatin1String(" KB");
}

QString ReadProcMountInfo()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    // A failed open gives empty text, which is then parsed like a table without mounts.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Two hex digits of an MBR entry type as libblkid writes it ("0xc" -> "0C").
QString MbrTypeByte(const QString &entryType)
{
    // Base 16 accepts the "0x" prefix. Text that does not parse, such as a GUID or an empty type,
    // becomes "00", so the column keeps its two digits.
    bool ok = false;
    const uint type = entryType.toUInt(&ok, 16);
    return QStringLiteral("%1").arg(ok ? type & 0xff : 0, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

LinuxDiskToolAnswers::LinuxDiskToolAnswers(const QString &sysfsRoot, const QString &devRoot,
                                           std::function<QString()> mountInfo)
    : m_sysfsRoot(sysfsRoot), m_devRoot(devRoot), m_mountInfo(mountInfo ? mountInfo : ReadProcMountInfo)
{
}

QString LinuxDiskToolAnswers::PersonalityOf(const QString &blkidType, const QString &version)
{
    // A FAT volume without a reported version reads "MS-DOS FAT".
    if (blkidType == QLatin1String("vfat"))
        return QLatin1String("MS-DOS ") + (version.isEmpty() ? QStringLiteral("FAT") : version);
    if (blkidType == QLatin1String("exfat"))
        return QStringLiteral("ExFAT");
    if (blkidType == QLatin1String("ntfs"))
        return QStringLiteral("NTFS");
    if (blkidType == QLatin1String("hfsplus"))
        return QStringLiteral("HFS+");
    if (blkidType == QLatin1String("hfs"))
        return QStringLiteral("HFS");
    if (blkidType == QLatin1String("apfs"))
        return QStringLiteral("APFS");
    return QString();
}

QString LinuxDiskToolAnswers::PartitionTypeOf(const QString &entryType)
{
    // Only the comparison uses lower case; an unmatched type is returned in its original spelling.
    const QString t = entryType.toLower();
    if (t == QLatin1String("c12a7328-f81f-11d2-ba4b-00a0c93ec93b") || t == QLatin1String("0xef"))
        return QStringLiteral("EFI");
    if (t == QLatin1String("426f6f74-0000-11aa-aa11-00306543ecac"))
        return QStringLiteral("Apple_Boot");
    if (t == QLatin1String("53746f72-6167-11aa-aa11-00306543ecac"))
        return QStringLiteral("Apple_CoreStorage");
    if (t == QLatin1String("48465300-0000-11aa-aa11-00306543ecac"))
        return QStringLiteral("Apple_HFS");
    return entryType;
}

QString LinuxDiskToolAnswers::DevicePathOf(const QString &name) const
{
    return m_devRoot + QLatin1Char('/') + name;
}

quint32 LinuxDiskToolAnswers::SectorUnits(const QString &disk) const
{
    const SysfsBlock sysfs(m_sysfsRoot);
    const quint32 size = sysfs.LogicalBlockSize(disk);
    // A block size of 4096 gives 8. Anything below 512, including 0, gives 1, so callers can
    // divide by the result.
    return size >= 512 ? size / 512 : 1;
}

QString LinuxDiskToolAnswers::NameOfRootDevice() const
{
    // The root file system is matched by device number, because the name in the mount table need
    // not be the kernel's. Whole disks are compared as well as partitions, since a file system can
    // lie directly on a disk. No match gives an empty name.
    const QString dev = MountInfoTable::FromText(m_mountInfo()).DeviceMountedAt(QStringLiteral("/"));
    if (dev.isEmpty())
        return QString();
    const SysfsBlock sysfs(m_sysfsRoot);
    for (const QString &disk : sysfs.WholeDisks()) {
        if (sysfs.DevNumber(disk) == dev)
            return disk;
        for (const SysfsPartition &p : sysfs.Partitions(disk)) {
            if (sysfs.DevNumber(p.Name) == dev)
                return p.Name;
        }
    }
    return QString();
}

QStringList LinuxDiskToolAnswers::DiskInfo(const QString &identifier)
{
    const QString name = identifier == QLatin1String("/") ? NameOfRootDevice() : identifier;
    const SysfsBlock sysfs(m_sysfsRoot);
    if (!DeviceNaming::IsSafeDeviceName(name) || !sysfs.Exists(name))
        return {};
    const UdevProperties udev;
    const LinuxDiskFacts facts(sysfs, udev);
    // Model, protocol, ejectable state and the permission to read belong to the whole disk, while
    // size, mount point and probe results are those of `name` itself. For a whole disk the two
    // names are expected to be the same.
    const QString disk = sysfs.WholeDiskOf(name);
    const bool partition = sysfs.IsPartition(name);
    // A disk found to answer no more is not read: its answer says what the
    // system knows without reading it.
    const BlkidFacts probe = MayReadDisk(DevicePathOf(disk)) ? BlkidProbe::Probe(DevicePathOf(name)) : BlkidFacts();
    const QString mountPoint = MountInfoTable::FromText(m_mountInfo()).MountPointOf(sysfs.DevNumber(name));
    const QString noFs = QStringLiteral("Not applicable (no file system)");
    // An unread disk has an empty probe, so it takes the same branches as one on which no file
    // system was recognised.
    const bool hasFs = !probe.Type.isEmpty();
    const QString personality = PersonalityOf(probe.Type, probe.Version);
    const quint64 bytes = sysfs.Size512(name) * 512;

    QStringList lines;
    lines << Line("Device Identifier:", name) << Line("Device Node:", DevicePathOf(name))
          << Line("Whole:", partition ? QStringLiteral("No") : QStringLiteral("Yes"))
          << Line("Part of Whole:", disk) << Line("Device / Media Name:", facts.ModelText(disk));
    lines << Line("Volume Name:", hasFs ? probe.Label : noFs);
    // Three outcomes: no file system, a file system that is not mounted, and a mounted one.
    lines << Line("Mounted:", !hasFs ? noFs : mountPoint.isEmpty() ? QStringLiteral("No") : QStringLiteral("Yes"));
    if (!mountPoint.isEmpty())
        lines << Line("Mount Point:", mountPoint);
    if (partition && !probe.PartEntryType.isEmpty())
        lines << Line("Partition Type:", PartitionTypeOf(probe.PartEntryType));
    // A file system without a personality text gets neither line, but its libblkid type still
    // appears under "Type (Bundle):" below.
    if (!personality.isEmpty())
        lines << Line("File System Personality:", personality) << Line("File System:", personality);
    if (hasFs)
        lines << Line("Type (Bundle):", probe.Type);
    lines << Line("Protocol:", facts.Protocol(disk));
    // For 2048 units this reads "1.0 MB (1048576 Bytes) (exactly 2048 512-Byte-Units)": the first
    // figure is rounded, the other two are exact.
    lines << Line("Total Size:", QStringLiteral("%1 (%2 Bytes) (exactly %3 512-Byte-Units)")
                                     .arg(RoundedSize(bytes)).arg(bytes).arg(bytes / 512));
    const bool removable = sysfs.Attribute(disk, QStringLiteral("removable")) == QLatin1String("1");
    lines << Line("Ejectable:", removable ? QStringLiteral("Yes") : QStringLiteral("No"));
    // Loop devices are this system's attached images and are listed as disks:
    // no answer may mark a disk as a mounted disk image, whatever its label or
    // file name says.
    for (QString &line : lines)
        line.replace(QLatin1String("Disk Image"), QLatin1String("Disk image"));
    return lines;
}

QStringList LinuxDiskToolAnswers::DiskList(const QString &diskName)
{
    const SysfsBlock sysfs(m_sysfsRoot);
    if (!DeviceNaming::IsSafeDeviceName(diskName) || !sysfs.Exists(diskName))
        return {};
    QStringList lines;
    lines << DevicePathOf(diskName) + QLatin1Char(':');
    lines << QStringLiteral("   #:  TYPE  SIZE  IDENTIFIER");
    // Row 0 is the disk itself; partitions follow under their own numbers. Sizes here are plain
    // bytes, unlike the sector counts of the partition map listings.
    lines << QStringLiteral("   0:  disk  %1  %2").arg(sysfs.Size512(diskName) * 512).arg(diskName);
    for (const SysfsPartition &p : sysfs.Partitions(diskName))
        lines << QStringLiteral("   %1:  partition  %2  %3").arg(p.Number).arg(p.Size512 * 512).arg(p.Name);
    return lines;
}

// One registry line per listed disk that has a serial number.
QStringList LinuxDiskToolAnswers::RegistryLines(const std::function<QString(const LinuxDiskFacts &, const QString &)> &line)
{
    QStringList lines;
    const SysfsBlock sysfs(m_sysfsRoot);
    const UdevProperties udev;
    const LinuxDiskFacts facts(sysfs, udev);
    // Models and serials both come through this loop with the same filter and order, so line n of
    // one list and line n of the other describe the same disk as long as the disks do not change
    // between the two calls.
    for (const QString &disk : sysfs.WholeDisks()) {
        if (facts.IsListedDisk(disk) && !facts.Serial(disk).isEmpty())
            lines << line(facts, disk);
    }
    return lines;
}

QStringList LinuxDiskToolAnswers::RegistryModelLines()
{
    return RegistryLines([](const LinuxDiskFacts &facts, const QString &disk) {
        QString model = facts.ModelText(disk) + QLatin1String(" Media");
        // This removes the suffix just added and also any "Media" within the model text; trimmed()
        // then drops the space left at the end.
        model.remove(QLatin1String("Media"));
        return QStringLiteral("    | \"Model\" = \"%1\"").arg(model.trimmed());
    });
}

QStringList LinuxDiskToolAnswers::RegistrySerialLines()
{
    return RegistryLines([](const LinuxDiskFacts &facts, const QString &disk) {
        return QStringLiteral("    | \"Serial Number\" = \"%1\"").arg(facts.Serial(disk));
    });
}

QStringList LinuxDiskToolAnswers::IntegrityProtectionStatus()
{
    return {QStringLiteral("System Integrity Protection status: disabled.")};
}

QStringList LinuxDiskToolAnswers::ApplePartitionListing(const QString &devicePath)
{
    const QString disk = DeviceNaming::DiskNameFromDevicePath(devicePath);
    const SysfsBlock sysfs(m_sysfsRoot);
    if (!DeviceNaming::IsSafeDeviceName(disk) || !sysfs.Exists(disk))
        return {};
    // Lengths and bases are given in the block size stated in the header. With 4096-byte blocks
    // `units` is 8, so a partition starting at 512-byte unit 2048 is shown at base 256.
    const quint32 units = SectorUnits(disk);
    QStringList lines;
    lines << QStringLiteral("%1\tmap block size=%2").arg(DevicePathOf(disk)).arg(units * 512);
    lines << QStringLiteral("   #:  type  length  base");
    for (const SysfsPartition &p : sysfs.Partitions(disk))
        lines << QStringLiteral("   %1:  partition  %2 @ %3").arg(p.Number).arg(p.Size512 / units).arg(p.Start512 / units);
    return lines;
}

QStringList LinuxDiskToolAnswers::GptListing(const QString &diskName)
{
    const SysfsBlock sysfs(m_sysfsRoot);
    if (!DeviceNaming::IsSafeDeviceName(diskName) || !sysfs.Exists(diskName))
        return {};
    const quint32 units = SectorUnits(diskName);
    // Asked once for the whole disk, before any partition is probed. When the answer is no, the
    // rows still carry start, size and index, and the type after "GPT part - " is empty.
    const bool readable = MayReadDisk(DevicePathOf(diskName));
    QStringList lines;
    lines << QStringLiteral("      start       size  index  contents");
    for (const SysfsPartition &p : sysfs.Partitions(diskName)) {
        lines << QStringLiteral("  %1  %2  %3  GPT part - %4")
                     .arg(p.Start512 / units).arg(p.Size512 / units).arg(p.Number)
                     .arg(readable ? BlkidProbe::Probe(DevicePathOf(p.Name)).PartEntryType : QString());
    }
    return lines;
}

QStringList LinuxDiskToolAnswers::MbrListing(const QString &devicePath)
{
    const QString disk = DeviceNaming::DiskNameFromDevicePath(devicePath);
    const SysfsBlock sysfs(m_sysfsRoot);
    if (!DeviceNaming::IsSafeDeviceName(disk) || !sysfs.Exists(disk))
        return {};
    // The header below repeats `devicePath` as the caller gave it, while the sysfs lookups use the
    // disk name taken from it.
    const quint32 units = SectorUnits(disk);
    // Rows carry the kernel's own partition numbers (logical partitions from
    // 5 on) and no "Extended" words, so every row names its partition by the
    // number it shows.
    QStringList lines;
    lines << QStringLiteral("Disk: %1\tgeometry: 0/0/0 [%2 sectors]").arg(devicePath).arg(sysfs.Size512(disk) / units);
    lines << QStringLiteral("Signature: 0xAA55");
    lines << QStringLiteral("         Starting       Ending");
    lines << QStringLiteral(" #: id  cyl  hd sec -  cyl  hd sec [     start -       size]");
    lines << QStringLiteral("------------------------------------------------------------------------");
    const bool readable = MayReadDisk(DevicePathOf(disk));
    for (const SysfsPartition &p : sysfs.Partitions(disk)) {
        const BlkidFacts probe = readable ? BlkidProbe::Probe(DevicePathOf(p.Name)) : BlkidFacts();
        // %2 occurs twice and one arg() fills both. Partition 1 of type "0xc" with start 2048 and
        // size 204800 ends in "[ 2048 - 204800] Type 0C". The cylinder, head and sector columns
        // are constant zeros, so positions are to be taken from the brackets.
        lines << QStringLiteral(" %1: %2    0   0   0 -    0   0   0 [ %3 - %4] Type %2")
                     .arg(p.Number).arg(MbrTypeByte(probe.PartEntryType)).arg(p.Start512 / units).arg(p.Size512 / units);
    }
    return lines;
}
