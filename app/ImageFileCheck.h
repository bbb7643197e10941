#pragma once

#include "device/ImageTrailerFile.h"

#include <QString>

// The checks the resume window makes on a disk-image file before it lists,
// describes or scans it. Only regular files are opened: a directory, FIFO,
// socket or device node named in the settings or picked by the user is
// refused without being opened, so the GUI thread never blocks on one.
class ImageFileCheck
{
public:
    enum class Verdict {
        Accepted,   // an empty path, or a file carrying our trailer signature
        Unopenable, // no regular readable file ("Undefined Image Format.")
        NotOurs,    // too short, or no signature of ours at the trailer's place
    };

    // Kind codes of the resume window's list rows.
    enum ListKind { NoRow = 0, SavedScanRow = 5, VolumeImageRow = 6, DiskImageRow = 7, ImageVolumeRow = 8 };

    // Whether the file was written by our imaging: only the signature of the
    // trailer counts, whatever its name, type code or byte order.
    static Verdict Check(const QString &path);

    // A regular file that this process may read (symbolic links followed).
    static bool IsReadableRegularFile(const QString &path);

    // The last four characters are exactly ".dmg" (letter case counts).
    static bool HasImageSuffix(const QString &path);

    // The row an image gets in the image list: DiskImageRow for images of a
    // whole fixed or removable disk, VolumeImageRow for an image of one
    // volume, NoRow for every other file (name, signature or type code).
    static ListKind ImageListKind(const QString &path);
};
