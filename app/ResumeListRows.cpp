/*
 * Turns the remembered paths in two settings arrays into rows for the image list and the
 * saved-scan list. Load reads each array through SettingsPaths, drops repeats and files that fail
 * a check, and passes the rest to ImageRow or SavedScanRow, which both start from FileRow. A
 * whole-disk image also gets its volumes as child rows from VolumeRows. Nothing is kept between
 * calls.
 */
#include "app/ResumeListRows.h"

#include "app/DiskImageOpener.h"
#include "app/ImageVolumeWalk.h"
#include "app/ResumeDetailsText.h"

#include <QFileInfo>
#include <QSettings>
#include <QSet>

QStringList ResumeListRows::SettingsPaths(QSettings &settings, const QString &array)
{
    QStringList paths;
    const int n = settings.beginReadArray(array);
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        // The entry key inside the array is the array's own name, so index 0 of "Imaging" is
        // stored as Imaging/1/Imaging.
        paths << settings.value(array).toString();
    }
    // Without this the next beginReadArray would look inside the array still open.
    settings.endArray();
    return paths;
}

ResumeListRows::Lists ResumeListRows::Load(QSettings &settings, const ScanFileCheck &scanCheck)
{
    Lists lists;
    QSet<QString> listed;
    for (const QString &path : SettingsPaths(settings, QStringLiteral("Imaging"))) {
        if (listed.contains(path) || !ImageFileCheck::IsReadableRegularFile(path))
            continue;
        const ImageFileCheck::ListKind kind = ImageFileCheck::ImageListKind(path);
        if (kind == ImageFileCheck::NoRow)
            continue;
        lists.Images << ImageRow(path, kind);
        listed.insert(path);
    }
    // Repeats count within one list only: a path shown as an image may still appear as a saved
    // scan.
    listed.clear();
    for (const QString &path : SettingsPaths(settings, QStringLiteral("SaveScanInformation"))) {
        if (listed.contains(path) || !ImageFileCheck::IsReadableRegularFile(path))
            continue;
        // With no scanCheck given, the saved-scan list stays empty.
        if (!scanCheck || !scanCheck(path))
            continue;
        lists.SavedScans << SavedScanRow(path);
        listed.insert(path);
    }
    return lists;
}

ResumeListRow ResumeListRows::FileRow(const QString &path, int kind)
{
    const QFileInfo info(path);
    ResumeListRow row;
    // For /data/a.img this gives "a.img", a line break, then "(/data/a.img)".
    row.Name = info.fileName() + QStringLiteral("\n(") + path + QLatin1Char(')');
    row.SizeText = ResumeDetailsText::SizeOfDrive(quint64(info.size()));
    row.Kind = kind;
    row.Path = path;
    return row;
}

ResumeListRow ResumeListRows::ImageRow(const QString &path, ImageFileCheck::ListKind kind)
{
    ResumeListRow row = FileRow(path, kind);
    // An image is as large as the data it holds, as the drive window says:
    // its trailer is no part of the disk or volume it copied.
    VOLUMEINFO image;
    if (DiskImageOpener::ReadImageRecord(path, &image) == DiskImageOpener::Outcome::Accepted)
        row.SizeText = ResumeDetailsText::SizeOfDrive(image.SizeBytes);
    if (kind == ImageFileCheck::DiskImageRow)
        row.Children = VolumeRows(path);
    return row;
}

ResumeListRow ResumeListRows::SavedScanRow(const QString &path)
{
    return FileRow(path, ImageFileCheck::SavedScanRow);
}

QList<ResumeListRow> ResumeListRows::VolumeRows(const QString &path)
{
    QList<ResumeListRow> rows;
    // Callers may pass a path of another kind, so the kind is tested here as well as in ImageRow.
    if (ImageFileCheck::ImageListKind(path) != ImageFileCheck::DiskImageRow)
        return rows;
    VOLUMEINFO image;
    if (DiskImageOpener::ReadImageRecord(path, &image) != DiskImageOpener::Outcome::Accepted)
        return rows;
    image.DeviceNumber = 1; // as the window lists it when a volume is chosen
    for (const VOLUMEINFO &v : ImageVolumeWalk::Walk(image, "ResumeRecoveryWindow")) {
        ResumeListRow row;
        row.Name = v.DisplayName.isEmpty() ? v.VolumeName : v.DisplayName;
        row.StartSector = QString::number(v.StartSector);
        row.SizeText = v.SizeText; // what the details of the volume say
        row.Kind = ImageFileCheck::ImageVolumeRow;
        row.Path = path;
        row.FsTag = v.FsTag;
        rows << row;
    }
    return rows;
}
