#include "imaging/ImageDestination.h"

#include "platform/DestinationFs.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {
const QString kExtension = QStringLiteral(".dmg");
const QString kUntitled = QStringLiteral("Untitled-Image");

bool IsLatin1(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// The folder the file would be created in: the nearest one that exists.
QString ExistingFolderOf(const QString &path)
{
    QFileInfo info(QFileInfo(path).absolutePath());
    while (!info.exists() && info.absoluteFilePath() != QDir::rootPath())
        info = QFileInfo(info.absolutePath());
    return info.absoluteFilePath();
}
} // namespace

QString ImageDestination::DefaultFileName(const QString &displayName, const QDateTime &now)
{
    QString name = displayName.section(QChar(0), 0, 0).left(VOLUMEINFO::DisplayNameBytes / 2);
    if (name.isEmpty())
        name = kUntitled;
    name += QStringLiteral(", ") + QLocale::c().toString(now.date(), QStringLiteral("ddd MMM d yyyy"))
            + QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    // A file name carries no folder separator.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name += kExtension;
    return IsLatin1(name) ? name : kUntitled + kExtension;
}

ImageDestination::PathOutcome ImageDestination::NormalisePath(const QString &answer, const QString &workingDir,
                                                               QString *path)
{
    QString p = answer.trimmed();
    if (p.isEmpty() || p.endsWith(QLatin1Char('/')))
        return PathOutcome::Cancelled;
    if (!p.contains(kExtension))
        p += kExtension;
    if (QDir::isRelativePath(p))
        p = QDir::cleanPath(QDir(workingDir).absoluteFilePath(p));
    *path = p;
    if (!p.endsWith(kExtension, Qt::CaseInsensitive) || p.size() > MaxPathLength)
        return PathOutcome::TooLong;
    return PathOutcome::Ok;
}

quint64 ImageDestination::RequiredBytes(quint64 count, quint32 sectorLength)
{
    return count * sectorLength + TrailerBytes;
}

bool ImageDestination::Overlaps(const DestinationFs::Location &dest, const DestinationFs::Location &src,
                                quint64 rangeStart, quint64 rangeEnd, quint32 sectorLength)
{
    // Everything in 512-byte units on the disk, as the kernel counts partitions.
    const quint64 units = qMax<quint32>(sectorLength, 512) / 512;
    quint64 first = 0, last = 0;
    if (rangeEnd <= rangeStart || __builtin_mul_overflow(rangeStart, units, &first)
        || __builtin_mul_overflow(rangeEnd, units, &last) || __builtin_add_overflow(first, src.StartSector, &first))
        return rangeEnd > rangeStart; // a span past any disk's end: take it as touching everything
    if (__builtin_add_overflow(last, src.StartSector, &last))
        last = ~quint64(0);
    return dest.StartSector < last && first < dest.EndSector();
}

ImageDestination::Verdict ImageDestination::SharedBackingFile(const DestinationFs::Location &dest,
                                                              const DestinationFs::Location &src,
                                                              quint64 rangeStart, quint64 rangeEnd,
                                                              quint32 sectorLength)
{
    // Loop devices over one file are one disk: where their bytes of the file
    // meet, writing to one writes into the other.
    Verdict verdict = Verdict::Ok;
    for (const DestinationFs::FileSpan &s : src.BackingSpans) {
        DestinationFs::FileSpan copied = s;
        quint64 first = 0, end = 0;
        if (s.Linear && rangeEnd > rangeStart && !__builtin_mul_overflow(rangeStart, quint64(sectorLength), &first)
            && !__builtin_mul_overflow(rangeEnd, quint64(sectorLength), &end)
            && !__builtin_add_overflow(first, s.Offset, &first) && !__builtin_add_overflow(end, s.Offset, &end)) {
            // Only the copied sectors of the source are read from the file.
            copied.Offset = first;
            copied.Length = qMin(end, s.End()) - qMin(first, s.End());
            if (copied.Length == 0)
                continue;
        }
        for (const DestinationFs::FileSpan &d : dest.BackingSpans) {
            if (!(d.File == s.File))
                continue;
            if (d.Meets(copied))
                return Verdict::InsideSource;
            verdict = Verdict::SameDisk;
        }
    }
    return verdict;
}

ImageDestination::Verdict ImageDestination::Place(const DestinationFs::Location &dest,
                                                  const DestinationFs::Location &src, quint64 rangeStart,
                                                  quint64 rangeEnd, quint32 sectorLength)
{
    if (dest.Device == src.Device || dest.Stack.contains(src.Device) || src.Stack.contains(dest.Device)) {
        // The copied node itself holds the destination's file system, or
        // one lies on the other (LUKS, LVM, md, a btrfs member).
        return Verdict::InsideSource;
    }
    const Verdict shared = SharedBackingFile(dest, src, rangeStart, rangeEnd, sectorLength);
    if (shared == Verdict::InsideSource)
        return shared;
    const Verdict onDisks = PlaceOnDisks(dest, src, rangeStart, rangeEnd, sectorLength);
    return onDisks == Verdict::Ok ? shared : onDisks;
}

ImageDestination::Verdict ImageDestination::PlaceOnDisks(const DestinationFs::Location &dest,
                                                         const DestinationFs::Location &src, quint64 rangeStart,
                                                         quint64 rangeEnd, quint32 sectorLength)
{
    if (dest.Physical.isEmpty() || src.Physical.isEmpty()) {
        // Nothing known below: the destination's partition on the source's disk.
        if (dest.Disk != src.Disk)
            return Verdict::Ok;
        return Overlaps(dest, src, rangeStart, rangeEnd, sectorLength) ? Verdict::InsideSource : Verdict::SameDisk;
    }
    // Every stretch the destination may write against the sectors being
    // copied. A source that lies in a file (a loop device's backing file) is
    // safe from a new file beside it, which never takes the blocks of an
    // existing one; Evaluate guards the file itself, SharedBackingFile the
    // devices over it. Where the source is stacked otherwise (LVM, LUKS,
    // md), its sectors do not map onto its disks one to one: sharing a disk
    // is then for the user to judge.
    Verdict verdict = Verdict::Ok;
    for (const DestinationFs::Extent &d : dest.Physical) {
        for (const DestinationFs::Extent &s : src.Physical) {
            if (d.Disk != s.Disk || s.ThroughFile)
                continue;
            verdict = Verdict::SameDisk;
            if (src.Stacked)
                continue;
            DestinationFs::Location where;
            where.StartSector = d.StartSector;
            where.SectorCount = d.SectorCount;
            DestinationFs::Location copied;
            copied.StartSector = s.StartSector;
            if (Overlaps(where, copied, rangeStart, rangeEnd, sectorLength))
                return Verdict::InsideSource;
        }
    }
    return verdict;
}

ImageDestination::Check ImageDestination::Evaluate(DestinationFs &fs, const QString &imagePath,
                                                   const VOLUMEINFO &source, quint64 rangeStart,
                                                   quint64 rangeEnd, quint32 sectorLength)
{
    Check check;
    const quint64 count = rangeEnd > rangeStart ? rangeEnd - rangeStart : 0;
    check.RequiredBytes = RequiredBytes(count, sectorLength);
    const DestinationFs::Location src = fs.Locate(source.DevicePath);
    // An existing file of that name that is the source, or backs a loop
    // device under it: replacing it would truncate what is being copied.
    // (The question whether to replace it comes first; nothing is written
    // before this check.)
    if (QFileInfo::exists(imagePath)) {
        const DestinationFs::Location file = fs.Locate(imagePath);
        if (file.Valid && src.Valid && file.File.IsValid()
            && (file.File == src.File || src.BackingFiles.contains(file.File))) {
            check.Result = Verdict::InsideSource;
            return check;
        }
    }
    const DestinationFs::Location dest = fs.Locate(ExistingFolderOf(imagePath));
    // An image file whose file system is mounted from a loop device over it:
    // the new image would be written into the file being copied.
    if (dest.Valid && src.Valid && !src.IsBlockDevice && src.File.IsValid() && dest.BackingFiles.contains(src.File)) {
        check.Result = Verdict::InsideSource;
        return check;
    }
    if (dest.Valid && src.Valid && src.IsBlockDevice) {
        const Verdict placed = Place(dest, src, rangeStart, rangeEnd, sectorLength);
        if (placed != Verdict::Ok) {
            check.Result = placed;
            return check;
        }
    }
    return EvaluateSpace(fs, imagePath, check.RequiredBytes);
}

ImageDestination::Check ImageDestination::EvaluateSpace(DestinationFs &fs, const QString &imagePath,
                                                        quint64 requiredBytes)
{
    Check check;
    check.RequiredBytes = requiredBytes;
    check.FreeBytes = fs.FreeBytes(ExistingFolderOf(imagePath)).value_or(0);
    check.Result = check.FreeBytes >= requiredBytes ? Verdict::Ok : Verdict::NoSpace;
    return check;
}
