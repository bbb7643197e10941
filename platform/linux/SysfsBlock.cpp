/*
 * Looks up disks and partitions in the sysfs block tree. Names are checked before they become part
 * of a path, then resolved to a folder, from which attributes are read as text and converted where
 * a number is wanted. Nothing is kept but the root path, so every answer reflects the tree at the
 * time of the call. Failed lookups come back as empty strings, empty lists or zeros.
 */
#include "platform/linux/SysfsBlock.h"

#include "platform/DeviceNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Name order with digit runs compared as numbers: loop2 before loop10.
bool NaturalLess(const QString &a, const QString &b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            int ei = i;
            int ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Leading zeros skipped (one digit kept): no pattern is compiled
            // per comparison, as the disks are sorted at every listing.
            int si = i;
            int sj = j;
            while (si + 1 < ei && a.at(si) == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b.at(sj) == QLatin1Char('0'))
                ++sj;
            const QStringView na = QStringView(a).mid(si, ei - si);
            const QStringView nb = QStringView(b).mid(sj, ej - sj);
            // Without leading zeros the longer run is the larger number: "2" sorts before "10" by
            // length alone. Runs of equal length compare as text, which gives the numeric order
            // without converting, so long runs cannot overflow.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        // Outside digit runs, characters compare one by one, so sdaa sorts before sdb.
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // One name has run out, and the one with less left sorts first. Equal names give false both
    // ways, as std::sort requires.
    return a.size() - i < b.size() - j;
}

} // namespace

SysfsBlock::SysfsBlock(const QString &root) : m_root(root) {}

QStringList SysfsBlock::WholeDisks() const
{
    QStringList names = QDir(m_root + QLatin1String("/block"))
                            .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &n) { return !DeviceNaming::IsSafeDeviceName(n); }),
                names.end());
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

QString SysfsBlock::DeviceFolder(const QString &name) const
{
    if (!DeviceNaming::IsSafeDeviceName(name))
        return QString();
    const QString disk = m_root + QLatin1String("/block/") + name;
    if (QFileInfo(disk).isDir())
        return disk;
    // The parent is found by searching every disk rather than by cutting digits off the name. The
    // "partition" file is what marks a folder as a partition.
    for (const QString &d : WholeDisks()) {
        const QString part = m_root + QLatin1String("/block/") + d + QLatin1Char('/') + name;
        if (QFileInfo::exists(part + QLatin1String("/partition")))
            return part;
    }
    return QString();
}

QString SysfsBlock::Attribute(const QString &name, const QString &attribute) const
{
    const QString folder = DeviceFolder(name);
    // Slashes are allowed, since attributes such as queue/logical_block_size lie in subfolders,
    // but ".." could lead out of the device's folder.
    if (folder.isEmpty() || attribute.contains(QLatin1String("..")))
        return QString();
    QFile file(folder + QLatin1Char('/') + attribute);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Reads at most 4096 bytes, and trimming removes the newline sysfs puts at the end.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

bool SysfsBlock::IsPartition(const QString &name) const
{
    const QString folder = DeviceFolder(name);
    return !folder.isEmpty() && QFileInfo::exists(folder + QLatin1String("/partition"));
}

QString SysfsBlock::WholeDiskOf(const QString &name) const
{
    const QString folder = DeviceFolder(name);
    if (folder.isEmpty())
        return QString();
    if (!IsPartition(name))
        return name;
    // DeviceFolder gives <root>/block/sda/sda1 for sda1, so the name of the parent folder, sda, is
    // the disk.
    return QFileInfo(QFileInfo(folder).path()).fileName();
}

QList<SysfsPartition> SysfsBlock::Partitions(const QString &disk) const
{
    QList<SysfsPartition> parts;
    if (!DeviceNaming::IsSafeDeviceName(disk))
        return parts;
    const QString folder = m_root + QLatin1String("/block/") + disk;
    const QStringList entries = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (!DeviceNaming::IsSafeDeviceName(entry) || !QFileInfo::exists(folder + QLatin1Char('/') + entry + QLatin1String("/partition")))
            continue;
        SysfsPartition part;
        part.Name = entry;
        // toInt and toULongLong give 0 for missing or malformed text, so a partition with
        // unreadable attributes is still listed, with zeros.
        part.Number = Attribute(entry, QStringLiteral("partition")).toInt();
        part.Start512 = Attribute(entry, QStringLiteral("start")).toULongLong();
        part.Size512 = Attribute(entry, QStringLiteral("size")).toULongLong();
        parts.append(part);
    }
    // The folder listing is in text order (sda1, sda10, sda2); sorting by number gives 1, 2, 10.
    std::sort(parts.begin(), parts.end(),
              [](const SysfsPartition &a, const SysfsPartition &b) { return a.Number < b.Number; });
    return parts;
}

quint64 SysfsBlock::Size512(const QString &name) const
{
    // The unit is 512 bytes whatever the disk's logical block size: a value of 2048 is 1 MiB.
    return Attribute(name, QStringLiteral("size")).toULongLong();
}

quint32 SysfsBlock::LogicalBlockSize(const QString &name) const
{
    const QString disk = WholeDiskOf(name);
    return disk.isEmpty() ? 0 : Attribute(disk, QStringLiteral("queue/logical_block_size")).toUInt();
}

QString SysfsBlock::DevNumber(const QString &name) const
{
    // Has the same form as MountEntry::DevNumber, so it can serve as the key for
    // MountInfoTable::MountPointOf.
    return Attribute(name, QStringLiteral("dev"));
}
