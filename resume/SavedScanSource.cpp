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

// Of several media that fit alike, the one at the saved place, else the one
// whose names are the saved ones; null when neither tells them apart.
VolumeRef OneOf(const VOLUMEINFO &saved, const QList<VolumeRef> &alike)
{
    if (alike.size() == 1)
        return alike.first();
    VolumeRef atPlace;
    for (const VolumeRef &c : alike) {
        if (!saved.DevicePath.isEmpty() && c->DevicePath == saved.DevicePath) {
            if (atPlace)
                return nullptr;
            atPlace = c;
        }
    }
    return atPlace ? atPlace : OneByName(saved, alike);
}

QString IdentityName(MediumIdentity::Kind kind)
{
    return kind == MediumIdentity::Kind::HfsVolume ? SourceText("volume identifier") : SourceText("volume serial");
}

QString Describe(const VOLUMEINFO &saved)
{
    const QString serial = saved.SerialText.isEmpty()
                               ? SourceText("without a serial number")
                               : SourceText("with the serial number %1").arg(saved.SerialText);
    QString what;
    if (saved.ParentNumber != 0)
        what = SourceText("Looked for: a volume of %1 from sector %2 (%3), on a disk %4")
                   .arg(SizeWords(ByteSize(saved)))
                   .arg(saved.StartSector)
                   .arg(FileSystemName(saved), serial);
    else
        what = SourceText("Looked for: a disk of %1 %2").arg(SizeWords(saved.SizeBytes), serial);
    if (saved.Identity.IsSerial())
        what += SourceText(", its %1 %2").arg(IdentityName(saved.Identity.IdKind), saved.Identity.Text());
    return what + QLatin1Char('.');
}

// The media the saved scan could have been made of, as the rules without its
// identity find them: at its place or by its serial number first; for a
// medium without a serial number also elsewhere, by what the scan kept of it.
QList<VolumeRef> Fitting(const VOLUMEINFO &saved, const QList<VolumeRef> &devices, bool *inPlace)
{
    QList<VolumeRef> fits;
    for (const VolumeRef &c : devices)
        if (c && MatchesInPlace(saved, *c))
            fits << c;
    *inPlace = !fits.isEmpty();
    if (!IsSerialLess(saved) || SavedScanSource::IsImageSource(saved) || saved.DevicePath.isEmpty())
        return fits;
    for (const VolumeRef &c : devices)
        if (c && !fits.contains(c) && !c->DevicePath.isEmpty() && SameKind(saved, *c)
            && Differences(saved, *c).isEmpty())
            fits << c;
    return fits;
}

// The identities of the devices, each read once for one look.
class IdentityCache
{
public:
    explicit IdentityCache(const SavedScanSource::IdentityFn &read) : m_read(read) {}
    MediumIdentity Of(const VolumeRef &c)
    {
        if (!m_read)
            return {};
        for (const auto &known : std::as_const(m_known))
            if (known.first == c)
                return known.second;
        const MediumIdentity id = m_read(*c);
        m_known.append({c, id});
        return id;
    }

private:
    const SavedScanSource::IdentityFn &m_read;
    QList<QPair<VolumeRef, MediumIdentity>> m_known;
};

// A scan saved with its medium's identity: of the media that fit by the
// other rules, the one with that identity; where none has it, one whose
// identity cannot be read now is taken only with the user's word.
SavedScanSource::Lookup LookByIdentity(const VOLUMEINFO &saved, const QList<VolumeRef> &fits, IdentityCache &ids)
{
    SavedScanSource::Lookup out;
    QList<VolumeRef> same, unread;
    for (const VolumeRef &c : fits) {
        const MediumIdentity id = ids.Of(c);
        if (id == saved.Identity)
            same << c;
        else if (!id.IsKnown())
            unread << c;
    }
    const QList<VolumeRef> &pool = same.isEmpty() ? unread : same;
    out.Found = OneOf(saved, pool);
    if (!out.Found && pool.size() > 1)
        out.Alike = pool;
    out.Unverified = out.Found && same.isEmpty();
    return out;
}

// A scan saved before identities were kept: the medium at its place, else the
// one medium that fits elsewhere.
SavedScanSource::Lookup LookWithoutIdentity(const VOLUMEINFO &saved, const QList<VolumeRef> &fits, bool inPlace)
{
    SavedScanSource::Lookup out;
    if (inPlace) {
        out.Found = fits.first();
    } else {
        out.Found = OneOf(saved, fits);
        if (!out.Found && fits.size() > 1)
            out.Alike = fits;
    }
    out.Unverified = out.Found && IsSerialLess(saved);
    return out;
}

SavedScanSource::Lookup LookUp(const VOLUMEINFO &saved, const QList<VolumeRef> &devices, IdentityCache &ids)
{
    bool inPlace = false;
    const QList<VolumeRef> fits = Fitting(saved, devices, &inPlace);
    SavedScanSource::Lookup out =
        saved.Identity.IsKnown() ? LookByIdentity(saved, fits, ids) : LookWithoutIdentity(saved, fits, inPlace);
    if (out.Found) {
        out.Moved = out.Found->DevicePath != saved.DevicePath;
        out.FoundIdentity = ids.Of(out.Found);
    }
    return out;
}

// What the user is told of the media that fit alike: each on a line of its
// own, so that no device path is broken.
QString AlikeText(const QList<VolumeRef> &alike)
{
    QStringList lines{SourceText("These fit it alike and cannot be told apart:")};
    for (const VolumeRef &c : alike)
        lines << QStringLiteral("    ") + SavedScanSource::Named(*c);
    lines << SourceText("Please connect only the one that was scanned.");
    return lines.join(QLatin1Char('\n'));
}

// The connected medium that comes nearest the saved one, and what of it
// differs; its identity is read only where nothing else tells it apart.
QString NearestText(const VOLUMEINFO &saved, const QList<VolumeRef> &devices, IdentityCache &ids)
{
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
        if (differences.isEmpty() && saved.Identity.IsKnown())
            differences << SavedScanSource::IdentityDifference(saved.Identity, ids.Of(c));
        differences.removeAll(QString());
        if (!nearest || differences.size() < nearestDifferences.size()) {
            nearest = c;
            nearestDifferences = differences;
        }
    }
    if (!nearest)
        return saved.ParentNumber != 0 ? SourceText("No volume of such a disk is connected.")
                                       : SourceText("No such disk is connected.");
    const QString differences = nearestDifferences.join(QStringLiteral("; "));
    return differences.isEmpty()
               ? SourceText("Nearest connected: %1.").arg(SavedScanSource::Named(*nearest))
               : SourceText("Nearest connected: %1; %2.").arg(SavedScanSource::Named(*nearest), differences);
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

SavedScanSource::Lookup SavedScanSource::Look(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                              const IdentityFn &identityOf)
{
    IdentityCache ids(identityOf);
    return LookUp(saved, devices, ids);
}

VolumeRef SavedScanSource::FindDevice(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                      const IdentityFn &identityOf)
{
    return Look(saved, devices, identityOf).Found;
}

QString SavedScanSource::FindCurrentDevicePath(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                               const IdentityFn &identityOf)
{
    const VolumeRef found = FindDevice(saved, devices, identityOf);
    return found ? found->DevicePath : QString();
}

bool SavedScanSource::CheckDriveConnected(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                          const IdentityFn &identityOf)
{
    if (IsImageSource(saved))
        return IsValidImageFile(saved.DevicePath);
    return FindDevice(saved, devices, identityOf) != nullptr;
}

QString SavedScanSource::WhatDidNotMatch(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                         const IdentityFn &identityOf)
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
    IdentityCache ids(identityOf);
    const Lookup look = LookUp(saved, devices, ids);
    if (look.Found)
        return QString();
    const QString second = look.Alike.isEmpty() ? NearestText(saved, devices, ids) : AlikeText(look.Alike);
    return Describe(saved) + QLatin1Char('\n') + second;
}

QString SavedScanSource::Named(const VOLUMEINFO &r)
{
    const QString name = r.DisplayName.isEmpty() ? r.VolumeName : r.DisplayName;
    return name.isEmpty() ? r.DevicePath : SourceText("%1 (%2)").arg(name, r.DevicePath);
}

QString SavedScanSource::IdentityDifference(const MediumIdentity &saved, const MediumIdentity &now)
{
    if (now == saved || !saved.IsKnown())
        return QString();
    if (!now.IsKnown())
        return SourceText("its first sectors cannot be read, so it cannot be told from another card");
    if (saved.IsSerial() && now.IsSerial())
        return SourceText("its %1 is %2, not %3").arg(IdentityName(saved.IdKind), now.Text(), saved.Text());
    return SourceText("its first sectors hold other data than those of the medium scanned");
}
