/*
 * Builds the volume records of a list of disks and appends them behind those disks. Each
 * block-storage disk is listed from its partition map or, when it is the start-up disk under
 * integrity protection, from the disk tool's answers; APFS volumes follow for the whole list. New
 * records collect in a temporary list while the disks are being looped over, and share running
 * counters for device number and volume index. Once they are appended, mount points, names and the
 * CoreStorage pass work on the complete list, and then the finish signal is emitted.
 */
#include "device/GetVol.h"

#include "device/ByteOrder.h"
#include "device/CoreStoragePass.h"
#include "platform/DeviceNaming.h"
#include "device/FormatSizeText.h"
#include "device/MountPointResolver.h"
#include "device/PartitionMapWalk.h"
#include "device/ReadDeviceSectors.h"
#include "device/StorageListings.h"
#include "device/VolumeFileSystem.h"
#include "device/VolumeNameList.h"
#include "platform/DiskServices.h"
#include "platform/SectorSource.h"

#include <QCoreApplication>

namespace {

using Listing = DiskutilAnswer::Listing;

// The start-up disk named by the booter text: "disk0s2" gives "disk0".
QString CorrectedStartupDisk(QString &booter, const QString &wholeDisk)
{
    // The booter text counts only when it names a disk other than the one holding "/"; otherwise
    // that whole disk is the answer.
    if (booter.isEmpty() || !booter.contains(QLatin1String("disk"), Qt::CaseInsensitive)
        || booter.compare(wholeDisk, Qt::CaseInsensitive) == 0)
        return wholeDisk;
    // The prefix goes first because "disk" has an "s" of its own, which the search would find:
    // "disk0s2" becomes "0s2", is cut at the "s" to "0", and gets the prefix back.
    booter.remove(QLatin1String("disk"));
    const qsizetype s = booter.indexOf(QLatin1Char('s'));
    return QLatin1String("disk") + (s >= 0 ? booter.left(s) : booter);
}

} // namespace

GetVol::GetVol(DiskServices &services, DiskLoadState &state, QObject *parent)
    : QObject(parent), m_services(services), m_state(state)
{
    DetectHostByteOrder();
}

bool GetVol::CheckSystemIntegrityProtection(const QString &versionText)
{
    // Versions that need no check count as unprotected, and the status tool is not run for them.
    if (!StorageListings::VersionNeedsProtectionCheck(versionText))
        return false;
    return StorageListings::IsIntegrityProtectionOn(versionText, m_services.Tools().IntegrityProtectionStatus());
}

VolumeFacts GetVol::ReadVolumeFacts(const QString &identifier, Listing listing)
{
    // A name that fails the check is not passed to the tool; the caller gets default facts and
    // still builds a record from them.
    if (!DeviceNaming::IsSafeDeviceName(identifier))
        return VolumeFacts();
    return DiskutilAnswer::ReadVolumeFacts(m_services.Tools().DiskInfo(identifier), listing);
}

VOLUMEINFO &GetVol::AddDiskutilVolumeRecord(VOLUMEINFO &parent, const QString &deviceText, const QString &bsdText,
                                            const VolumeFacts &facts, Listing listing)
{
    VOLUMEINFO r;
    r.VolumeName = facts.VolumeName.left(VOLUMEINFO::VolumeNameBytes / 2);
    if (r.VolumeName.isEmpty())
        r.VolumeName = QCoreApplication::translate("GetVol", "Untitled Volume");
    r.SetDisplayName(r.VolumeName);
    // Sizes count in the sectors of the disk the volume lives on.
    const quint32 s = parent.SectorSize ? parent.SectorSize : 512;
    r.StartSector = 0;
    // Whole sectors only, a remainder is dropped: 1,000,000 bytes in 512-byte sectors give 1953.
    // The fallback to 512 above also keeps this from dividing by zero.
    r.SectorCount = facts.ByteCount / s;
    r.SizeText = FormatSizeText(r.SectorCount, s);
    r.SectorSize = s;
    r.IsBootVolume = facts.Boot;
    r.Hidden = facts.Hidden;
    r.NoFileSystem = facts.NoFileSystem;
    r.Removable = facts.Removable;
    r.IpodMedia = facts.Removable && parent.IpodMedia;
    r.SerialText = parent.SerialText;
    r.ParentNumber = parent.DeviceNumber;
    // Both counters advance here, so each call uses up one device number and one volume index,
    // even when the facts are empty.
    r.DeviceNumber = m_nextDeviceNumber++;
    r.VolumeIndex = m_volumeCounter++;
    r.SetDevicePath(DeviceNaming::RawDevicePath(deviceText));
    r.BsdName = DeviceNaming::RawDevicePath(bsdText).left(VOLUMEINFO::BsdNameBytes - 1);
    SetVolumeFileSystem(r, facts.FsCode, true);
    // The listing decides which marks are set, and the parent disk gets the same kind mark as its
    // volume. Mount state and mount point are taken over just for the start-up disk's listing; an
    // APFS boot volume is also marked as a diskutil volume, but only under protection.
    if (listing == Listing::StartupDisk) {
        r.DiskutilVolume = parent.DiskutilVolume = true;
        r.Mounted = facts.Mounted;
        r.SetMountPoint(facts.MountPoint);
    } else {
        r.ApfsVolume = parent.ApfsVolume = true;
        if (facts.Boot && m_protection)
            r.DiskutilVolume = parent.DiskutilVolume = true;
    }
    m_tempList.append(r);
    // The reference points into the temporary list, so finish using it before the next record is
    // appended, which may move the elements.
    return m_tempList.last();
}

void GetVol::AddPartitionVolumes(VOLUMEINFO &disk)
{
    PartitionWalkOptions options;
    options.Tools = &m_services.Tools();
    options.SourceJudgement = m_judgement;
    bool notWhole = false;
    bool notOpened = false;
    bool notFound = false;
    // The walk reports a shortfall through this callback, which writes to locals of this method;
    // it must not be kept beyond the walk. Without a report all three flags stay false and clear
    // the disk's marks below.
    options.MapNotReadWhole = [&notWhole, &notOpened, &notFound](const PartitionMapShortfall &s) {
        notWhole = s.MayMissVolumes;
        notOpened = s.NotOpened;
        notFound = s.MapNotFound;
    };
    // The walk numbers its records from a copy of the run's counters. The copy is written back at
    // the end, or the next disk's volumes would repeat these numbers.
    WalkCounters counters{m_nextDeviceNumber, m_volumeCounter};
    m_tempList += PartitionMapWalk::Walk(disk, options, counters);
    disk.MapNotReadWhole = notWhole;
    disk.NotOpened = notOpened;
    disk.MapNotFound = notFound;
    // Keep no descriptor of the disk open: an open device cannot be detached
    // or ejected cleanly by the user.
    CurrentSectorSource()->Forget(disk.DevicePath);
    m_nextDeviceNumber = counters.NextDeviceNumber;
    m_volumeCounter = counters.NextVolumeIndex;
}

void GetVol::ListStartupDisk(VOLUMEINFO &disk)
{
    const QString name = DeviceNaming::DiskNameFromDevicePath(disk.DevicePath);
    QStringList partitionLines;
    // Keeps the lines that name a partition of this disk and drops the line of the disk itself.
    // With the "s" added, "disk1" does not match "disk10s1".
    for (const QString &line : m_services.Tools().DiskList(name))
        if (line.contains(name + QLatin1Char('s')))
            partitionLines << line;
    for (const QString &id : StorageListings::ReadListingIdentifiers(partitionLines))
        if (DeviceNaming::IsSafeDeviceName(id))
            AddDiskutilVolumeRecord(disk, id, id, ReadVolumeFacts(id, Listing::StartupDisk), Listing::StartupDisk);
}

void GetVol::LoadApfsVolumes(QList<VOLUMEINFO> &devices)
{
    const QString version = DiskutilAnswer::FirstMatchValue(
        m_services.Tools().SystemVersion(), QStringLiteral("ProductVersion:"), QStringLiteral("ProductVersion:"));
    LoadApfsVolumes(devices, CheckSystemIntegrityProtection(version));
}

void GetVol::LoadApfsVolumes(QList<VOLUMEINFO> &devices, bool protection)
{
    // Stored before the loop because AddDiskutilVolumeRecord reads it when it marks a boot volume.
    m_protection = protection;
    for (VOLUMEINFO &disk : devices) {
        const QString name = DeviceNaming::DiskNameFromDevicePath(disk.DevicePath);
        // The cached APFS nodes are matched by the whole disk their store lies on, so one disk can
        // gain several volumes. New records go to the temporary list, which keeps the reference to
        // the disk valid.
        for (const APFSVOLUMENODE &node : m_state.Apfs) {
            // Only device names become device paths.
            if (node.StoreWholeDisk != name || !DeviceNaming::IsSafeDeviceName(node.StoreDisk)
                || !DeviceNaming::IsSafeDeviceName(node.VolumeDisk))
                continue;
            const VolumeFacts facts = ReadVolumeFacts(node.VolumeDisk, Listing::Apfs);
            // The device path comes from the store's partition and the BSD name from the volume,
            // so volumes of one container share a path and differ in BSD name.
            VOLUMEINFO &r = AddDiskutilVolumeRecord(disk, node.StoreDisk, node.VolumeDisk, facts, Listing::Apfs);
            r.ApfsStoreDisk = node.StoreWholeDisk.left(VOLUMEINFO::ApfsStoreDiskBytes - 1);
        }
    }
}

VolumeRunFacts GetVol::ReadRunFacts()
{
    DiskToolAnswers &tools = m_services.Tools();
    const QStringList rootAnswer = tools.DiskInfo(QStringLiteral("/"));
    const QString wholeDisk =
        DiskutilAnswer::FirstMatchValue(rootAnswer, QStringLiteral("Part of Whole:"), QStringLiteral("Part of Whole:"));
    QString booter =
        DiskutilAnswer::FirstMatchValue(rootAnswer, QStringLiteral("Booter Disk:"), QStringLiteral("Booter Disk:"));
    const QString version = DiskutilAnswer::FirstMatchValue(tools.SystemVersion(), QStringLiteral("ProductVersion:"),
                                                            QStringLiteral("ProductVersion:"));
    VolumeRunFacts facts;
    facts.Protection = CheckSystemIntegrityProtection(version);
    facts.StartupDisk = CorrectedStartupDisk(booter, wholeDisk);
    return facts;
}

void GetVol::LoadVolumes(QList<VOLUMEINFO> &devices, quint32 &nextDeviceNumber)
{
    // The last argument is false here, so disk names are loaded without restricting them to listed
    // disks.
    LoadVolumes(devices, nextDeviceNumber, ReadRunFacts(), false);
}

void GetVol::LoadVolumes(QList<VOLUMEINFO> &devices, quint32 &nextDeviceNumber, const VolumeRunFacts &facts)
{
    LoadVolumes(devices, nextDeviceNumber, facts, true);
}

void GetVol::LoadVolumes(QList<VOLUMEINFO> &devices, quint32 &nextDeviceNumber, const VolumeRunFacts &facts,
                         bool namesOfTheseDisks)
{
    DiskToolAnswers &tools = m_services.Tools();
    m_protection = facts.Protection;
    m_tempList.clear();
    m_volumeCounter = 1;
    // Device numbers continue from the caller's value, while volume indexes restart at 1 in each
    // run.
    m_nextDeviceNumber = nextDeviceNumber;

    QStringList diskNames;
    for (VOLUMEINFO &disk : devices) {
        if (disk.MediaKind != MediaKindCode::BlockStorage)
            continue;
        const QString name = DeviceNaming::DiskNameFromDevicePath(disk.DevicePath);
        diskNames << name;
        // Either condition alone leads to the partition map: another disk, or protection off.
        if (name != facts.StartupDisk || !m_protection)
            AddPartitionVolumes(disk);
        else
            ListStartupDisk(disk);
    }
    // Runs while the list still holds just what the caller passed in, before this run's volumes
    // are appended. It covers every entry, also those the loop above skipped for their media kind.
    LoadApfsVolumes(devices, facts.Protection);
    devices += m_tempList;
    m_tempList.clear();
    // Handed back so that a following run over another disk does not reuse numbers.
    nextDeviceNumber = m_nextDeviceNumber;

    VolumeNameList names;
    if (namesOfTheseDisks)
        names.LoadDiskArbitrationNames(m_services.Names(), diskNames);
    else
        names.LoadDiskArbitrationNames(m_services.Names());
    MountPointResolver(tools).GetMountPoints(devices);
    names.ApplyDiskArbitrationNames(devices);
    CoreStoragePass(tools).FinishVolumeList(devices, m_state.CoreStorage);
    emit OnLoadingFinish();
}
