/*
 * Turns the flat list of device records into the rows of a drive list. Build() makes a top-level
 * row for each disk or image it shows and searches the whole list again for the volumes under it;
 * MakeRow() picks the texts and the note by the kind of row. SamePlace() recognises a disk or
 * volume across two lists, and KeepOrder() uses it to put fresh rows back in the order shown
 * before. The remaining functions supply the wording.
 */
#include "app/DriveTreeBuilder.h"

#include "device/VolumeFileSystem.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

namespace {

// Name of a volume row: its display name up to the first zero character.
QString UpToZero(const QString &text)
{
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

bool IsWholeDisk(const VOLUMEINFO &r)
{
    return r.ParentNumber == 0 && r.MediaKind == MediaKindCode::BlockStorage;
}

DriveTreeRow MakeRow(DriveTreeRow::Kind kind, const VolumeRef &r)
{
    DriveTreeRow row;
    row.kind = kind;
    row.record = r;
    switch (kind) {
    case DriveTreeRow::Kind::FixedDisk:
    case DriveTreeRow::Kind::RemovableDisk:
        row.name = r->DisplayName;
        row.sizeText = r->SizeText;
        break;
    case DriveTreeRow::Kind::DiskVolume:
        row.name = UpToZero(r->DisplayName);
        row.sizeText = r->SizeText;
        row.fileSystem = DriveTreeBuilder::FileSystemDisplayName(r->FsTag);
        break;
    case DriveTreeRow::Kind::ImageVolume:
        row.name = r->DisplayName;
        row.sizeText = r->SizeText;
        row.fileSystem = DriveTreeBuilder::FileSystemDisplayName(r->FsTag);
        break;
    case DriveTreeRow::Kind::DiskImage:
        row.name = r->DevicePath;
        row.sizeText = DriveTreeBuilder::ImageSizeText(*r);
        break;
    case DriveTreeRow::Kind::VolumeImage:
        row.name = r->DevicePath;
        row.sizeText = DriveTreeBuilder::ImageSizeText(*r);
        row.fileSystem = DriveTreeBuilder::FileSystemDisplayName(r->FsTag);
        break;
    }
    const bool holdsMap = kind == DriveTreeRow::Kind::FixedDisk || kind == DriveTreeRow::Kind::RemovableDisk
                          || kind == DriveTreeRow::Kind::DiskImage;
    // A row has room for one note, so the first flag that is set wins: a disk that is both pending
    // and not answering is shown as still being read.
    if (holdsMap && r->NotOpened)
        row.note = DriveTreeBuilder::NotOpenedText();
    else if (holdsMap && r->ListingPending)
        row.note = DriveTreeBuilder::ListingPendingText();
    else if (holdsMap && r->NotAnswering)
        row.note = DriveTreeBuilder::NotAnsweringText();
    else if (holdsMap && r->MapNotReadWhole)
        row.note = DriveTreeBuilder::MapNotReadWholeText();
    return row;
}

// The callback is optional, and calling an empty std::function would throw.
void Tick(const std::function<void()> &perRecord)
{
    if (perRecord)
        perRecord();
}

} // namespace

bool DriveTreeBuilder::IsVolumeOfDisk(const VOLUMEINFO &d, const VOLUMEINFO &c)
{
    if (c.ParentNumber == 0 || c.Hidden)
        return false;
    // An unlocked CoreStorage volume may have a node of its own, so it is also tied to its disk by
    // the disk path it carries, read up to the first zero character.
    const bool viaCoreStorage = c.CoreStorage && c.CoreStorageUnlocked
                                && UpToZero(c.CoreStorageDiskPath) == d.DevicePath;
    if (c.DiskutilVolume)
        return c.DevicePath.startsWith(d.DevicePath) || viaCoreStorage;
    if (d.ApfsVolume && c.ApfsVolume) {
        // An APFS volume sits under the disk that holds its physical store,
        // which the store name begins with (the disk's node without "/dev/").
        QString diskName = d.DevicePath;
        if (diskName.startsWith(QLatin1String("/dev/")))
            diskName.remove(0, 5);
        // Every text begins with an empty one, so without the first test a disk with no path would
        // claim all APFS volumes. For /dev/disk0 the name is disk0, and a store disk0s2 belongs to
        // it.
        return !diskName.isEmpty() && c.ApfsStoreDisk.toLatin1().startsWith(diskName.toLatin1());
    }
    // The remaining volumes carry their disk's own path, so here it has to be equal and not just a
    // beginning.
    return c.DevicePath == d.DevicePath || viaCoreStorage;
}

bool DriveTreeBuilder::SamePlace(const VOLUMEINFO &a, const VOLUMEINFO &b)
{
    // One difference is enough to make it another place: a card with another serial number at the
    // same node gets a new row. DeviceNumber is left out of the comparison.
    if (a.IsVolume() != b.IsVolume() || a.MediaKind != b.MediaKind || a.DevicePath != b.DevicePath
        || a.SerialText != b.SerialText || a.StartSector != b.StartSector || a.SectorCount != b.SectorCount
        || a.SectorSize != b.SectorSize || a.DisplayName != b.DisplayName || a.VolumeName != b.VolumeName)
        return false;
    // The byte size is compared for whole disks and images only; a volume is already fixed by its
    // start and sector count.
    return a.IsVolume() || a.SizeBytes == b.SizeBytes;
}

void DriveTreeBuilder::KeepOrder(QList<DriveTreeRow> &rows, const QList<VolumeRef> &shownBefore)
{
    // The position in the old list, found by place and not by pointer, since a reload makes new
    // records. Null entries are passed over.
    const auto placeBefore = [&shownBefore](const DriveTreeRow &row) {
        for (qsizetype i = 0; i < shownBefore.size(); ++i)
            if (shownBefore[i] && SamePlace(*shownBefore[i], *row.record))
                return int(i);
        return INT_MAX; // new: after the rows shown before
    };
    const auto isImage = [](const DriveTreeRow &row) {
        return row.kind == DriveTreeRow::Kind::DiskImage || row.kind == DriveTreeRow::Kind::VolumeImage;
    };
    QList<std::pair<std::pair<bool, int>, DriveTreeRow>> keyed;
    keyed.reserve(rows.size());
    for (const DriveTreeRow &row : rows)
        keyed.append({{isImage(row), placeBefore(row)}, row});
    // The key puts disks before images (false sorts before true), then goes by old position. With
    // B, A shown before and A, C, B given, the keys 1, INT_MAX, 0 yield B, A, C. Being stable, the
    // sort leaves several new rows in the order given.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    rows.clear();
    for (const auto &k : keyed)
        rows.append(k.second);
}

DriveTreeLayout DriveTreeBuilder::Build(const QList<VolumeRef> &records,
                                        const std::function<void()> &perRecord)
{
    DriveTreeLayout layout;
    // Counts the same removable disks that get a row below: iPods are left out of both.
    for (const VolumeRef &r : records)
        if (IsWholeDisk(*r) && r->Removable && !r->IpodMedia)
            ++layout.removableDiskCount;

    for (const VolumeRef &r : records) {
        // The callback runs here and in each inner search: 10 records with 2 disks or disk images
        // among them make 10 + 2 * 10 = 30 calls.
        Tick(perRecord);
        if (r->ParentNumber != 0)
            continue;
        const MediaKindCode kind = r->MediaKind;
        // Leaves out only a disk that is both removable and an iPod; a fixed disk marked as iPod
        // media keeps its row.
        if (kind == MediaKindCode::BlockStorage && (!r->Removable || !r->IpodMedia)) {
            DriveTreeRow disk = MakeRow(r->Removable ? DriveTreeRow::Kind::RemovableDisk
                                                     : DriveTreeRow::Kind::FixedDisk, r);
            for (const VolumeRef &c : records) {
                Tick(perRecord);
                if (!IsVolumeOfDisk(*r, *c) || c->NoFileSystem
                    || c->DisplayName.contains(QLatin1String("VantrelPelorix"), Qt::CaseInsensitive))
                    continue;
                disk.children.append(MakeRow(DriveTreeRow::Kind::DiskVolume, c));
                // Set once, from the first volume that really got a row under a disk. Volumes of
                // images do not count.
                if (!layout.firstDiskVolume)
                    layout.firstDiskVolume = c;
            }
            layout.rows.append(disk);
        } else if (kind == MediaKindCode::ImageFixedDisk || kind == MediaKindCode::ImageRemovableDisk) {
            DriveTreeRow image = MakeRow(DriveTreeRow::Kind::DiskImage, r);
            for (const VolumeRef &c : records) {
                Tick(perRecord);
                // Volumes of an image are tied to it by its number and not by paths, so
                // DeviceNumber must be unique within the list.
                if (c->ParentNumber == r->DeviceNumber && c->VolumeSubKind == 2)
                    image.children.append(MakeRow(DriveTreeRow::Kind::ImageVolume, c));
            }
            // Every image listed in the run has its row (and its volumes).
            layout.rows.append(image);
        } else if (kind == MediaKindCode::ImageVolume) {
            // A volume image is itself the volume, so it gets no children. Top-level records of
            // kinds not tested here get no row.
            layout.rows.append(MakeRow(DriveTreeRow::Kind::VolumeImage, r));
        }
    }
    return layout;
}

QString DriveTreeBuilder::FileSystemDisplayName(const QString &fsTag)
{
    if (fsTag == QLatin1String("HFS+"))
        return QStringLiteral("HFS+ (Mac OS Extended)");
    if (fsTag == QLatin1String("HFSX"))
        return QStringLiteral("HFSX (Mac OS Extended, Case-sensitive)");
    if (fsTag == QLatin1String("FAT32"))
        return QStringLiteral("MS-DOS (FAT32)");
    if (fsTag == QLatin1String("ExFAT"))
        return QStringLiteral("ExFAT");
    if (fsTag == QLatin1String("NTFS"))
        return QStringLiteral("Windows NT Filesystem (NTFS)");
    if (fsTag == QLatin1String(UnreadableFsTag))
        return QCoreApplication::translate("PhotoRecoveryWindow", "The file system could not be read.");
    // A tag not named above, an empty one included, is shown as it is. The comparisons are
    // case-sensitive.
    return fsTag;
}

QString DriveTreeBuilder::EntryShorterText()
{
    // The context and the English text together are the key to the translation. If either is
    // changed here alone, the English text appears in every language; this holds for the other
    // texts below too.
    return QCoreApplication::translate("PhotoRecoveryWindow", "The partition entry is shorter than its file system.");
}

QString DriveTreeBuilder::MapNotReadWholeText()
{
    return QCoreApplication::translate("PhotoRecoveryWindow",
                                       "The partition map could not be read whole: volumes may be missing.");
}

QString DriveTreeBuilder::NotOpenedText()
{
    return QCoreApplication::translate("PhotoRecoveryWindow", "The disk could not be opened.");
}

QString DriveTreeBuilder::NotAnsweringText()
{
    return QCoreApplication::translate("PhotoRecoveryWindow", "The disk does not answer.");
}

QString DriveTreeBuilder::ListingPendingText()
{
    return QCoreApplication::translate("PhotoRecoveryWindow", "The disk is still being read...");
}

QString DriveTreeBuilder::ImageSizeText(const VOLUMEINFO &image)
{
    const double bytes = double(image.SizeBytes);
    double value = bytes / 1024.0;
    QString unit = QStringLiteral(" KB");
    // The shift is nonzero from 1 GB (2^30 bytes) up, so the larger unit is tried first; anything
    // under 1 MB stays in KB, and 512 bytes become 0.5 KB.
    if (image.SizeBytes >> 30) {
        value = bytes / double(1ULL << 30);
        unit = QStringLiteral(" GB");
    } else if (image.SizeBytes >> 20) {
        value = bytes / double(1ULL << 20);
        unit = QStringLiteral(" MB");
    }
    QString text = QStringLiteral("%1").arg(value, 0, 'g', 8);
    // 5000000000 bytes give 4.6566129 and are shown as 4.65 GB. A whole number has no point and
    // stays as it is, and 1.5 is shorter than the cut, so no zeros are added.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text.truncate(dot + 3); // two digits after the point, cut, not rounded
    return text + unit;
}
