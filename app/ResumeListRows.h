#pragma once

#include "app/ImageFileCheck.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QSettings;

// One row of the resume window's lists, column by column.
struct ResumeListRow
{
    QString Name;        // 0: "<file>\n(<path>)" for files, the volume name for volumes
    QString StartSector; // 1: volumes only, decimal
    QString SizeText;    // 2
    int Kind = ImageFileCheck::NoRow; // 3: ImageFileCheck::ListKind
    QString Path;        // 4: the file (a volume row: its image)
    QString FsTag;       // 5: volumes only
    QList<ResumeListRow> Children; // the volumes of a whole-disk image
};

// The rows of the image list and of the saved-scan list, from the settings
// arrays the imaging and the results window write, and the volume rows of
// an image, built from the records of the one image volume walk so that a
// row and the record a click chooses always agree. No widgets.
class ResumeListRows
{
public:
    // Whether a file is a saved scan the window can resume (the scan-file check).
    using ScanFileCheck = std::function<bool(const QString &path)>;

    struct Lists
    {
        QList<ResumeListRow> Images;
        QList<ResumeListRow> SavedScans;
    };

    // The paths of one settings array ("Imaging" or "SaveScanInformation",
    // entry key the array's name) in index order.
    static QStringList SettingsPaths(QSettings &settings, const QString &array);

    // Both lists from the settings: each path once, existing regular files
    // only; images with a row kind, saved scans that pass scanCheck.
    static Lists Load(QSettings &settings, const ScanFileCheck &scanCheck);

    // The row of an image file of the given kind, with its volumes for a
    // whole-disk image.
    static ResumeListRow ImageRow(const QString &path, ImageFileCheck::ListKind kind);
    static ResumeListRow SavedScanRow(const QString &path);

    // The volumes inside a whole fixed or removable disk image; none for any
    // other file.
    static QList<ResumeListRow> VolumeRows(const QString &path);

private:
    static ResumeListRow FileRow(const QString &path, int kind);
};
