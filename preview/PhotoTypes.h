#pragma once

#include <QString>
#include <QtGlobal>

// The name tests of the preview code: which finds are pictures it can show,
// which are camera RAW files that may carry an embedded picture, and how many
// bytes of a find a preview copy takes by the ending of its name.
class PhotoTypes
{
public:
    // The text after the last '.' of the name, upper-cased, is a photo type
    // (NEF, CRW, CR2, ... JPEG, PNG, BMP, JPG, TIFF, TIF, GIF, ...).
    static bool IsPhotoFileName(const QString &name);
    // The type name itself, upper-cased, is a photo type; typeName is left
    // upper-cased.
    static bool IsPhotoFileType(QString &typeName);
    // The text after the last '.' of the name is a camera RAW type.
    static bool IsCameraRawFileName(const QString &name);

    // Most bytes a preview copy of a find of this name takes: 15 MiB for
    // movies, 10 MiB for sounds, 2 MiB for anything else.
    static qint64 MediaCopyLimit(const QString &name);
    static constexpr qint64 VideoLimit = 15 * 1024 * 1024;
    static constexpr qint64 AudioLimit = 10 * 1024 * 1024;
    static constexpr qint64 OtherLimit = 2 * 1024 * 1024;
};
