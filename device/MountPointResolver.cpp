/*
 * Matches volume records to the system's device names by start sector, then fills in their mount
 * details from the tool's answer about each name. A pass in GetMountPoints empties the answer
 * cache, names Apple-map and GUID volumes one at a time, and leaves MBR volumes to a second step
 * that gathers them so that each disk is listed once. Both routes end in CompleteVolume, whose
 * queries share one cached answer per name. A device name that fails the safety check is not
 * passed to a tool.
 */
#include "device/MountPointResolver.h"

#include "platform/DeviceNaming.h"
#include "device/DiskutilAnswer.h"
#include "platform/DiskToolAnswers.h"

#include <QCoreApplication>
#include <QSet>

namespace {

bool IsEligible(const VOLUMEINFO &r)
{
    return r.ParentNumber != 0 && !r.DiskutilVolume && !r.ApfsVolume && !r.Hidden;
}

} // namespace

// An empty answer is stored too, so a refused or unanswered name is not asked about again in the
// same pass. The reference points into m_answers and may not survive a later insert: use it before
// looking up another name.
const QStringList &MountPointResolver::Info(const QString &bsdName)
{
    auto it = m_answers.find(bsdName);
    if (it == m_answers.end()) {
        // Names come from tool listings: only plain kernel names are asked about.
        const QStringList answer = DeviceNaming::IsSafeDeviceName(bsdName) ? m_tools.DiskInfo(bsdName) : QStringList();
        it = m_answers.insert(bsdName, answer);
    }
    return *it;
}

QString MountPointResolver::QueryMountPoint(const QString &bsdName)
{
    return DiskutilAnswer::FirstMatchValue(Info(bsdName), QStringLiteral("Mount Point"), QStringLiteral("Mount Point:"));
}

QString MountPointResolver::QueryFileSystem(const QString &bsdName)
{
    QString value =
        DiskutilAnswer::FirstMatchValue(Info(bsdName), QStringLiteral("File System:"), QStringLiteral("File System:"));
    // Longer descriptions such as "Journaled HFS+" are reduced to the bare family name.
    if (value.contains(QLatin1String("HFS+")))
        value = QCoreApplication::translate("GetVol", "HFS+");
    return value;
}

bool MountPointResolver::IsAppleBootPartition(const QString &bsdName)
{
    return DiskutilAnswer::FirstMatchValue(Info(bsdName), QStringLiteral("Partition Type:"),
                                           QStringLiteral("Partition Type:"))
        .contains(QLatin1String("Apple_Boot"));
}

bool MountPointResolver::IsVolumeMounted(const QString &bsdName)
{
    const QString value =
        DiskutilAnswer::FirstMatchValue(Info(bsdName), QStringLiteral("Mounted:"), QStringLiteral("Mounted:"));
    // Only an explicit "No", in any letter case, counts as unmounted; an empty value reads as
    // mounted.
    return value.compare(QLatin1String("No"), Qt::CaseInsensitive) != 0;
}

QString MountPointResolver::FindPdiskPartitionName(quint64 startSector, const QString &devicePath, bool rawToBlock)
{
    const QString device = rawToBlock ? DeviceNaming::BlockDevicePath(devicePath) : devicePath;
    const QString disk = DeviceNaming::DiskNameFromDevicePath(device);
    if (!DeviceNaming::IsSafeDeviceName(disk))
        return QString();
    return PartitionToolListings::FindApplePartitionName(m_tools.ApplePartitionListing(device), disk, startSector);
}

QString MountPointResolver::GetGptBsdName(quint64 startSector, const QString &devicePath)
{
    const QString disk = DeviceNaming::DiskNameFromDevicePath(devicePath);
    if (!DeviceNaming::IsSafeDeviceName(disk))
        return QString();
    // The table listing turns the start sector into a partition number, 0 meaning no match; the
    // disk listing then turns that number into a name.
    const int number = PartitionToolListings::FindGptPartitionNumber(m_tools.GptListing(disk), startSector);
    if (number == 0)
        return QString();
    return PartitionToolListings::FindListingIdentifier(m_tools.DiskList(disk), disk, number);
}

void MountPointResolver::ReadFdiskPartitions(const QString &devicePath, QList<FDISKNODE> *nodes)
{
    const QString disk = DeviceNaming::DiskNameFromDevicePath(devicePath);
    if (!DeviceNaming::IsSafeDeviceName(disk))
        return;
    PartitionToolListings::ReadMbrListingNames(m_tools.MbrListing(devicePath), devicePath, disk, nodes);
}

// The only direct assignment to Mounted here clears it, so callers set it to true first. They pass
// record.BsdName as bsdName, which makes the two aliases: assigning that field in this method
// would change the name between queries.
void MountPointResolver::CompleteVolume(VOLUMEINFO &record, const QString &bsdName)
{
    const QString mountPoint = QueryMountPoint(bsdName);
    record.IsBootVolume = mountPoint == QLatin1String("/");
    record.SetMountPoint(mountPoint);
    if (!IsVolumeMounted(bsdName))
        record.Mounted = false;
    record.NoFileSystem = IsAppleBootPartition(bsdName);
    if (record.FsTag.isEmpty()) {
        const QString fs = QueryFileSystem(bsdName);
        if (!fs.isEmpty())
            record.FsTag = fs.left(VOLUMEINFO::FsTagBytes - 1);
    }
}

void MountPointResolver::GetMountPoints(QList<VOLUMEINFO> &devices)
{
    m_answers.clear();
    for (VOLUMEINFO &r : devices) {
        if (!IsEligible(r))
            continue;
        QString name;
        if (r.PartitionScheme == PartitionSchemeCode::AppleMap)
            name = FindPdiskPartitionName(r.StartSector, r.DevicePath, r.IpodMedia);
        else if (r.PartitionScheme == PartitionSchemeCode::Gpt)
            name = GetGptBsdName(r.StartSector, r.DevicePath);
        // Reset before the name is tested, so that one from an earlier pass does not outlive a
        // failed lookup. MBR records pass through here nameless and get their names in
        // ResolveMbrVolumes.
        r.Mounted = true;
        r.BsdName.clear();
        if (name.isEmpty())
            continue;
        r.BsdName = name.left(VOLUMEINFO::BsdNameBytes - 1);
        CompleteVolume(r, r.BsdName);
    }
    ResolveMbrVolumes(devices);
}

void MountPointResolver::ResolveMbrVolumes(QList<VOLUMEINFO> &devices)
{
    QList<FDISKNODE> nodes;
    QStringList paths;
    for (const VOLUMEINFO &r : devices) {
        if (!IsEligible(r) || r.PartitionScheme != PartitionSchemeCode::MbrChain)
            continue;
        nodes.append({r.StartSector, QString(), r.DevicePath});
        if (!paths.contains(r.DevicePath))
            paths.append(r.DevicePath);
    }
    if (paths.isEmpty())
        return;
    for (const QString &path : paths)
        ReadFdiskPartitions(path, &nodes);

    for (VOLUMEINFO &r : devices) {
        if (r.ParentNumber == 0 || r.Hidden || r.PartitionScheme != PartitionSchemeCode::MbrChain)
            continue;
        if (r.StartSector != 0) {
            const FDISKNODE *match = nullptr;
            for (const FDISKNODE &node : nodes) {
                // The start sector alone is ambiguous: two disks can each have a partition at
                // sector 2048, so the device path must match as well.
                if (node.StartSector == r.StartSector && node.DevicePath == r.DevicePath) {
                    match = &node;
                    break;
                }
            }
            if (!match)
                continue;
            r.BsdName = match->BsdName;
        } else {
            // A volume starting at sector 0 begins where its disk does, so it takes the disk's own
            // name and needs no node.
            r.BsdName = DeviceNaming::DiskNameFromDevicePath(r.DevicePath).left(VOLUMEINFO::BsdNameBytes - 1);
        }
        r.Mounted = true;
        // A node the listing gave no name leaves its volume nameless but marked mounted, with
        // nothing to query.
        if (r.BsdName.isEmpty())
            continue;
        CompleteVolume(r, r.BsdName);
    }
}
