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

ImageDestination::Check ImageDestination::Evaluate(DestinationFs &fs, const QString &imagePath,
                                                   const VOLUMEINFO &source, quint64 rangeStart,
                                                   quint64 rangeEnd, quint32 sectorLength)
{
    Check check;
    const quint64 count = rangeEnd > rangeStart ? rangeEnd - rangeStart : 0;
    check.RequiredBytes = RequiredBytes(count, sectorLength);
    const DestinationFs::Location dest = fs.Locate(ExistingFolderOf(imagePath));
    const DestinationFs::Location src = fs.Locate(source.DevicePath);
    if (dest.Valid && src.Valid && src.IsBlockDevice) {
        if (dest.Device == src.Device) {
            // The copied node itself holds the destination's file system.
            check.Result = Verdict::InsideSource;
            return check;
        }
        if (dest.Disk == src.Disk) {
            // The destination's partition against the sectors being copied.
            check.Result = Overlaps(dest, src, rangeStart, rangeEnd, sectorLength) ? Verdict::InsideSource
                                                                                   : Verdict::SameDisk;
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
