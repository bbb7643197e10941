/*
 * Builds and splits device names by text alone; no device is opened or asked. Paths are reduced to
 * kernel names, and a partition name is made from a disk and a number or taken apart again. The
 * functions share only the "/dev/" prefix and constant patterns. Input of an unknown form comes
 * back unchanged, or as 0 where a number is wanted.
 */
#include "platform/DeviceNaming.h"

#include <QRegularExpression>

namespace {

const QString kDevPrefix = QStringLiteral("/dev/");

// "diskN" and "diskNsM": the names of the older tool answers.
bool IsDiskStyleName(const QString &name)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("disk[0-9]+")));
    return re.match(name).hasMatch();
}

} // namespace

QString DeviceNaming::RawDevicePath(const QString &name)
{
    return kDevPrefix + name;
}

QString DeviceNaming::DiskNameFromDevicePath(const QString &path)
{
    if (!path.startsWith(kDevPrefix))
        return path;
    const QString rest = path.mid(kDevPrefix.size());
    // "/dev/mapper/x" lies deeper than /dev, so the whole path is kept.
    if (rest.contains(QLatin1Char('/')))
        return path;
    // The older raw node form "/dev/rdiskN" names diskN.
    static const QRegularExpression rawDisk(QRegularExpression::anchoredPattern(QStringLiteral("rdisk[0-9]+(s[0-9]+)?")));
    // Dropping the first letter turns "rdisk2s1" into "disk2s1".
    if (rawDisk.match(rest).hasMatch())
        return rest.mid(1);
    return rest;
}

QString DeviceNaming::BlockDevicePath(const QString &path)
{
    // Skipping the prefix and one more character cuts the 'r': "/dev/rdisk2" becomes "/dev/disk2".
    if (path.startsWith(QLatin1String("/dev/rdisk")))
        return kDevPrefix + path.mid(kDevPrefix.size() + 1);
    return path;
}

QString DeviceNaming::PartitionName(const QString &disk, const QString &number)
{
    // Must come before the digit test below: "disk2" ends in a digit too and would become
    // "disk2p3" instead of "disk2s3".
    if (IsDiskStyleName(disk))
        return disk + QLatin1Char('s') + number;
    // The kernel puts a 'p' between a disk name ending in a digit and the
    // partition number (nvme0n1p2, mmcblk0p1, loop0p1).
    if (!disk.isEmpty() && disk.back().isDigit())
        return disk + QLatin1Char('p') + number;
    return disk + number;
}

int DeviceNaming::PartitionNumber(const QString &disk, const QString &identifier)
{
    if (disk.isEmpty() || !identifier.startsWith(disk))
        return 0;
    QString rest = identifier.mid(disk.size());
    if (rest.startsWith(QLatin1Char('s')) || rest.startsWith(QLatin1Char('p')))
        rest.remove(0, 1);
    bool ok = false;
    const int n = rest.toInt(&ok);
    // toInt fails on an empty rest, on other text and on overflow, so "sdb" and "sdba1" both give
    // 0 for disk "sdb".
    return ok && n > 0 ? n : 0;
}

QString DeviceNaming::WholeDiskOfPartition(const QString &partition)
{
    static const QRegularExpression diskStyle(QRegularExpression::anchoredPattern(QStringLiteral("(disk[0-9]+)s[0-9]+")));
    // The digit required before the 'p' keeps "loop0" whole, while "loop0p1" gives "loop0".
    static const QRegularExpression pStyle(QRegularExpression::anchoredPattern(QStringLiteral("(.*[0-9])p[0-9]+")));
    // Only the disk families whose partitions follow the name directly.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("((?:s|h|v|xv)d[a-z]+)[0-9]+")));
    for (const QRegularExpression *re : {&diskStyle, &pStyle, &plain}) {
        const QRegularExpressionMatch m = re->match(partition);
        if (m.hasMatch())
            return m.captured(1);
    }
    return partition;
}

bool DeviceNaming::IsSafeDeviceName(const QString &name)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9_-]{0,30}")));
    return re.match(name).hasMatch();
}
