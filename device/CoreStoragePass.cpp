/*
 * Rewrites volume records in place wherever their disk name matches a CoreStorage group's physical
 * volume. FinishVolumeList tries every group on each record; Matches decides, and a group with no
 * logical disk only marks the record locked. Otherwise Substitute asks the disk tools for the
 * mount point and replaces the node, path, size and file system tag. Since that changes BsdName,
 * the groups still to come are compared with the new name.
 */
#include "device/CoreStoragePass.h"

#include "platform/DeviceNaming.h"
#include "device/DiskutilAnswer.h"
#include "device/FormatSizeText.h"
#include "platform/DiskToolAnswers.h"

namespace {

// A volume listed through the tools keeps its device node in BsdName.
QString ListedName(const QString &bsdName)
{
    return DeviceNaming::DiskNameFromDevicePath(bsdName).trimmed();
}

} // namespace

bool CoreStoragePass::Matches(const VOLUMEINFO &record, const CSVOLUMENODE &group)
{
    // Records listed through the tools are compared by bare disk name, ignoring case; the others
    // need an exact, non-empty match.
    if (record.DiskutilVolume && record.ParentNumber != 0)
        return ListedName(record.BsdName).compare(group.PvDisk, Qt::CaseInsensitive) == 0;
    return !record.BsdName.isEmpty() && record.BsdName == group.PvDisk;
}

void CoreStoragePass::FinishVolumeList(QList<VOLUMEINFO> &devices, const QList<CSVOLUMENODE> &groups)
{
    for (VOLUMEINFO &record : devices) {
        for (const CSVOLUMENODE &group : groups) {
            if (!Matches(record, group))
                continue;
            if (group.LvDisk.isEmpty()) {
                record.CoreStorageUuid = group.LvUuid;
                if (!group.LvName.isEmpty())
                    record.SetDisplayName(group.LvName);
                record.CoreStorage = true;
                record.CoreStorageUnlocked = false;
                continue;
            }
            Substitute(record, group);
        }
    }
}

void CoreStoragePass::Substitute(VOLUMEINFO &record, const CSVOLUMENODE &group)
{
    const QString lv = group.LvDisk;
    // A name that fails the check is never passed to the tool; the mount point then stays empty
    // and IsBootVolume is left as it was.
    const QString mountPoint =
        DeviceNaming::IsSafeDeviceName(lv)
            ? DiskutilAnswer::FirstMatchValue(m_tools.DiskInfo(lv), QStringLiteral("Mount Point"),
                                              QStringLiteral("Mount Point:"))
            : QString();
    if (mountPoint == QLatin1String("/"))
        record.IsBootVolume = true;
    const bool listed = record.DiskutilVolume;
    record.BsdName = lv.left(VOLUMEINFO::BsdNameBytes - 1);
    if (!group.LvName.isEmpty())
        record.SetDisplayName(group.LvName);
    // Must come before SetDevicePath, while DevicePath still holds the path from before the
    // substitution.
    record.CoreStorageDiskPath =
        listed ? DeviceNaming::RawDevicePath(DeviceNaming::WholeDiskOfPartition(group.PvDisk)) : record.DevicePath;
    record.CoreStorageDiskPath = record.CoreStorageDiskPath.left(VOLUMEINFO::CoreStorageDiskPathBytes / 2);
    record.SetDevicePath(DeviceNaming::RawDevicePath(lv));
    // Counted in the record's own sectors, those of the disk it lives on.
    record.SectorCount = record.SectorSize ? group.LvSize / record.SectorSize : 0;
    record.StartSector = 0;
    // The text is made from the new SectorCount: an LvSize of 1,000,000 at 512 bytes a sector
    // gives 1953, the remainder dropped.
    if (listed)
        record.SizeText = FormatSizeText(record.SectorCount, record.SectorSize);
    record.CoreStorage = true;
    record.CoreStorageUnlocked = true;
    record.CoreStorageUuid = group.LvUuid;
    if (record.FsTag.startsWith(QLatin1String("HFS+")))
        record.FsTag = QStringLiteral("Encrypted HFS+");
    else if (record.FsTag.startsWith(QLatin1String("HFSX")))
        record.FsTag = QStringLiteral("Encrypted HFSX");
}
