#pragma once

#include "device/VOLUMEINFO.h"
#include "device/IMAGETRAILER.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// What an image of a source record carries: its image type code, the bytes
// per copied sector, the trailer that ends the file and the device-list
// record under which the finished image is scanned.
class ImageTrailerBuilder
{
public:
    // Bytes per copied sector: 2048 data bytes for an optical disc, else 512.
    static quint32 SectorLengthFor(const VOLUMEINFO &source);

    // The image type code of a source record; None when the record is no
    // disk or volume that can be imaged (an image file, for one).
    static MediaKindCode ImageTypeFor(const VOLUMEINFO &source);

    // "Sat Dec 12 2026 , 03:09:32": the creation text of a trailer.
    static QString CreatedText(const QDateTime &when);

    // The trailer of an image of source holding sectorsWritten copied sectors
    // (each SectorLengthFor bytes), made at when. Little-endian, our signature.
    static IMAGETRAILER Build(const VOLUMEINFO &source, quint64 sectorsWritten, const QDateTime &when);

    // The device-list record of the finished image file at imagePath.
    static VOLUMEINFO RecordFor(const IMAGETRAILER &trailer, const QString &imagePath);
};
