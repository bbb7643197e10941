#include "resume/SavedScanSource.h"

#include "device/FormatSizeText.h"
#include "device/ImageTrailerFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString SourceText(const char *text)
{
    return QCoreApplication::translate("SavedScanSource", text);
}

// The bytes a record covers: a disk its size, a volume its sectors (its
// SizeBytes is filled in only by the windows that choose it, so a volume
// listed afresh has none).
quint64 ByteSize(const VOLUMEINFO &r)
{
    if (r.ParentNumber == 0)
        return r.SizeBytes;
    quint64 bytes = 0;
    if (__builtin_mul_overflow(r.SectorCount, quint64(r.SectorSize ? r.SectorSize : 512), &bytes))
        return ~quint64(0);
    return bytes;
}

quint32 SectorBytes(const VOLUMEINFO &r)
{
    return r.SectorSize ? r.SectorSize : 512;
}

bool IsSerialLess(const VOLUMEINFO &saved)
{
    return saved.SerialText.isEmpty()
           && (saved.ParentNumber != 0 || saved.MediaKind == MediaKindCode::BlockStorage);
}

// A disk without a serial number (a loop device, many card readers) at its
// place: the same device path, first sector, size and file system. Only a
// disk that has no serial now either can be it.
bool SamePlaceWithoutSerial(const VOLUMEINFO &saved, const VOLUMEINFO &c)
{
    return saved.SerialText.isEmpty() && c.SerialText.isEmpty() && !saved.DevicePath.isEmpty()
           && c.DevicePath == saved.DevicePath && c.StartSector == saved.StartSector
           && ByteSize(c) == ByteSize(saved) && c.FsClass == saved.FsClass;
}

// A record of the saved record's kind: a volume of a disk (not of an image)
// for a volume, a whole disk of the same media kind for a disk; and, for a
// source without a serial number, a record without one.
bool SameKind(const VOLUMEINFO &saved, const VOLUMEINFO &c)
{
    if (saved.ParentNumber != 0) {
        if (c.ParentNumber == 0 || c.VolumeSubKind != 0 || saved.VolumeSubKind != 0)
            return false;
    } else if (c.ParentNumber != 0 || c.MediaKind != saved.MediaKind) {
        return false;
    }
    return !saved.SerialText.isEmpty() || c.SerialText.isEmpty();
}

QString FileSystemName(const VOLUMEINFO &r)
{
    switch (r.FsClass) {
    case FsClassCode::Fat: return QStringLiteral("FAT");
    case FsClassCode::ExFat: return QStringLiteral("exFAT");
    case FsClassCode::Ntfs: return QStringLiteral("NTFS");
    case FsClassCode::Hfs: return QStringLiteral("HFS");
    case FsClassCode::Apfs: return QStringLiteral("APFS");
    case FsClassCode::HfsPlusOrNone: break;
    }
    return r.FsTag.isEmpty() ? SourceText("no known file system") : r.FsTag;
}

QString SizeWords(quint64 bytes)
{
    return SourceText("%1 (%2 bytes)").arg(SizeText(bytes, 8)).arg(bytes);
}

// What of a record of the same kind differs from the saved medium, one
// phrase a fact; empty when it fits. The device path is no such fact.
QStringList Differences(const VOLUMEINFO &saved, const VOLUMEINFO &c)
{
    QStringList out;
    if (saved.ParentNumber != 0 && c.StartSector != saved.StartSector)
        out << SourceText("it starts at sector %1, not %2").arg(c.StartSector).arg(saved.StartSector);
    if (ByteSize(c) != ByteSize(saved))
        out << SourceText("its size is %1, not %2").arg(SizeWords(ByteSize(c)), SizeWords(ByteSize(saved)));
    if (SectorBytes(c) != SectorBytes(saved))
        out << SourceText("its sectors have %1 bytes, not %2").arg(SectorBytes(c)).arg(SectorBytes(saved));
    if (c.FsClass != saved.FsClass)
        out << SourceText("its file system is %1, not %2").arg(FileSystemName(c), FileSystemName(saved));
    else if (saved.FsClass == FsClassCode::Ntfs && saved.NtfsMftSector != 0 && c.NtfsMftSector != 0
             && (c.NtfsMftSector != saved.NtfsMftSector || c.NtfsSectorsPerCluster != saved.NtfsSectorsPerCluster))
        out << SourceText("its NTFS layout (clusters, MFT) is another");
    if (!saved.SerialText.isEmpty() && c.SerialText != saved.SerialText)
        out << SourceText("its serial number is %1, not %2")
                   .arg(c.SerialText.isEmpty() ? SourceText("none") : c.SerialText, saved.SerialText);
    return out;
}

// The saved medium with its serial number: serial, first sector and size.
bool SameDiskVolumeBySerial(const VOLUMEINFO &saved, const VOLUMEINFO &c)
{
    return c.SerialText == saved.SerialText && c.StartSector == saved.StartSector && c.SizeText == saved.SizeText
           && ByteSize(c) == ByteSize(saved);
}

bool SameDiskBySerial(const VOLUMEINFO &saved, const VOLUMEINFO &c)
{
    return c.SerialText == saved.SerialText && c.MediaName == saved.MediaName && c.SizeText == saved.SizeText
           && c.SizeBytes == saved.SizeBytes;
}

// The rules that need no look elsewhere: serial numbers, optical discs by
// path, a disk without a serial at its place.
bool MatchesInPlace(const VOLUMEINFO &saved, const VOLUMEINFO &c)
{
    if (saved.ParentNumber != 0) {
        if (saved.VolumeSubKind != 0 || c.ParentNumber == 0 || c.VolumeSubKind != 0)
            return false;
        return saved.SerialText.isEmpty() ? SamePlaceWithoutSerial(saved, c) : SameDiskVolumeBySerial(saved, c);
    }
    if (c.ParentNumber != 0 || c.MediaKind != saved.MediaKind)
        return false;
    if (saved.MediaKind == MediaKindCode::BlockStorage)
        return saved.SerialText.isEmpty() ? SamePlaceWithoutSerial(saved, c) : SameDiskBySerial(saved, c);
    if (saved.MediaKind == MediaKindCode::Optical)
        return c.DevicePath == saved.DevicePath && c.SizeText == saved.SizeText;
    return false;
}

// Of several media that fit alike, the one whose names are the saved ones,
// when only one is.
VolumeRef OneByName(const VOLUMEINFO &saved, const QList<VolumeRef> &alike)
{
    VolumeRef named;
    for (const VolumeRef &c : alike) {
        const bool same = saved.ParentNumber != 0
                              ? c->VolumeName == saved.VolumeName && c->DisplayName == saved.DisplayName
                              : c->MediaName == saved.MediaName;
        if (!same)
            continue;
        if (named)
            return nullptr;
        named = c;
    }
    return named;
}

QString Describe(const VOLUMEINFO &saved)
{
    const QString serial = saved.SerialText.isEmpty()
                               ? SourceText("without a serial number")
                               : SourceText("with the serial number %1").arg(saved.SerialText);
    if (saved.ParentNumber != 0)
        return SourceText("Looked for: a volume of %1 from sector %2 (%3), on a disk %4.")
            .arg(SizeWords(ByteSize(saved)))
            .arg(saved.StartSector)
            .arg(FileSystemName(saved), serial);
    return SourceText("Looked for: a disk of %1 %2.").arg(SizeWords(saved.SizeBytes), serial);
}

QString Named(const VOLUMEINFO &r)
{
    const QString name = r.DisplayName.isEmpty() ? r.VolumeName : r.DisplayName;
    return name.isEmpty() ? r.DevicePath : SourceText("%1 (%2)").arg(name, r.DevicePath);
}

} // namespace

bool SavedScanSource::IsImageSource(const VOLUMEINFO &saved)
{
    return saved.VolumeSubKind == 2 || saved.MediaKind == MediaKindCode::ImageFixedDisk
           || saved.MediaKind == MediaKindCode::ImageVolume || saved.MediaKind == MediaKindCode::ImageRemovableDisk;
}

bool SavedScanSource::IsValidImageFile(const QString &path)
{
    return path.endsWith(QLatin1String(".dmg")) && ImageTrailerFile::Check(path) == ImageTrailerFile::Verdict::Ours;
}

SavedScanSource::Lookup SavedScanSource::Look(const VOLUMEINFO &saved, const QList<VolumeRef> &devices)
{
    Lookup out;
    for (const VolumeRef &c : devices) {
        if (c && MatchesInPlace(saved, *c)) {
            out.Found = c;
            return out;
        }
    }
    // A disk without a serial number elsewhere: by what the scan kept of it
    // (a record without a device path is no scan of a disk).
    if (!IsSerialLess(saved) || IsImageSource(saved) || saved.DevicePath.isEmpty())
        return out;
    QList<VolumeRef> fits;
    for (const VolumeRef &c : devices)
        if (c && !c->DevicePath.isEmpty() && SameKind(saved, *c) && Differences(saved, *c).isEmpty())
            fits << c;
    if (fits.size() > 1) {
        if (const VolumeRef named = OneByName(saved, fits))
            fits = {named};
    }
    if (fits.size() == 1) {
        out.Found = fits.first();
        out.Moved = true;
    } else if (fits.size() > 1) {
        out.Alike = fits;
    }
    return out;
}

VolumeRef SavedScanSource::FindDevice(const VOLUMEINFO &saved, const QList<VolumeRef> &devices)
{
    return Look(saved, devices).Found;
}

QString SavedScanSource::FindCurrentDevicePath(const VOLUMEINFO &saved, const QList<VolumeRef> &devices)
{
    const VolumeRef found = FindDevice(saved, devices);
    return found ? found->DevicePath : QString();
}

bool SavedScanSource::CheckDriveConnected(const VOLUMEINFO &saved, const QList<VolumeRef> &devices)
{
    if (IsImageSource(saved))
        return IsValidImageFile(saved.DevicePath);
    return FindDevice(saved, devices) != nullptr;
}

QString SavedScanSource::WhatDidNotMatch(const VOLUMEINFO &saved, const QList<VolumeRef> &devices)
{
    if (IsImageSource(saved)) {
        if (IsValidImageFile(saved.DevicePath))
            return QString();
        if (!QFileInfo::exists(saved.DevicePath))
            return SourceText("There is no file at %1.").arg(saved.DevicePath);
        return SourceText("The file at %1 is not a disk image written by this program.").arg(saved.DevicePath);
    }
    if (saved.ParentNumber == 0 && saved.MediaKind != MediaKindCode::BlockStorage
        && saved.MediaKind != MediaKindCode::Optical)
        return SourceText("A scan of this kind of source cannot be resumed.");
    const Lookup look = Look(saved, devices);
    if (look.Found)
        return QString();
    QStringList lines{Describe(saved)};
    if (!look.Alike.isEmpty()) {
        QStringList names;
        for (const VolumeRef &c : look.Alike)
            names << Named(*c);
        lines << SourceText("These fit it alike and cannot be told apart: %1. Please connect only the one that was "
                    "scanned.")
                     .arg(names.join(QStringLiteral(", ")));
        return lines.join(QLatin1Char('\n'));
    }
    VolumeRef nearest;
    QStringList nearestDifferences;
    for (const VolumeRef &c : devices) {
        if (!c || !SameKind(saved, *c))
            continue;
        QStringList differences = Differences(saved, *c);
        if (saved.MediaKind == MediaKindCode::Optical && c->DevicePath != saved.DevicePath)
            differences.prepend(SourceText("it is not at %1").arg(saved.DevicePath));
        if (!saved.SerialText.isEmpty() && saved.ParentNumber == 0 && c->MediaName != saved.MediaName)
            differences << SourceText("its name is %1, not %2").arg(c->MediaName, saved.MediaName);
        if (!nearest || differences.size() < nearestDifferences.size()) {
            nearest = c;
            nearestDifferences = differences;
        }
    }
    if (!nearest) {
        lines << (saved.ParentNumber != 0 ? SourceText("No volume of such a disk is connected.")
                                          : SourceText("No such disk is connected."));
        return lines.join(QLatin1Char('\n'));
    }
    const QString differences = nearestDifferences.join(QStringLiteral("; "));
    lines << (differences.isEmpty() ? SourceText("Nearest connected: %1.").arg(Named(*nearest))
                                    : SourceText("Nearest connected: %1; %2.").arg(Named(*nearest), differences));
    return lines.join(QLatin1Char('\n'));
}
