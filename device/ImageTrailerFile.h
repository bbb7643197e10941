#pragma once

#include "device/IMAGETRAILER.h"

#include <QString>

// The trailer at the end of a disk-image file, and the one check of whether
// a file is an image of ours. Only regular files are read: a directory,
// FIFO, socket or device node is refused from its status alone, without
// being opened, so no caller (the GUI thread among them) ever blocks on one.
// The bytes come through the sector gate, like every other byte of an image.
class ImageTrailerFile
{
public:
    enum class Verdict {
        Ours,       // its last 516 bytes carry our signature
        Unreadable, // no regular file this process may read
        NotOurs,    // shorter than a trailer, or no signature of ours at its place
    };

    // A regular file that this process may read (symbolic links followed).
    static bool IsReadableRegularFile(const QString &path);
    // The decoded last 516 bytes of a regular readable file; false otherwise.
    static bool Read(const QString &path, IMAGETRAILER *trailer);
    // Whether the file was written by our imaging: only the trailer's
    // signature counts, whatever the file's name, type code or byte order.
    static Verdict Check(const QString &path);
};
