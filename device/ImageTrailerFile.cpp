/*
 * Recognises a disk image by its tail: the path's status is checked first, then the trailer is
 * read through the current sector source, decoded and asked for its signature.
 */
#include "device/ImageTrailerFile.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <QFileInfo>

bool ImageTrailerFile::IsReadableRegularFile(const QString &path)
{
    // QFileInfo stats without opening.
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable();
}

bool ImageTrailerFile::Read(const QString &path, IMAGETRAILER *trailer)
{
    const QFileInfo info(path);
    // Must precede the subtraction below, which for a shorter file would wrap to a huge offset.
    if (!IsReadableRegularFile(path) || info.size() < IMAGETRAILER::Size)
        return false;
    QByteArray bytes(IMAGETRAILER::Size, '\0');
    const quint64 at = quint64(info.size() - IMAGETRAILER::Size);
    if (CurrentSectorSource()->ReadAt(path, at, bytes.data(), size_t(bytes.size())) != IMAGETRAILER::Size)
        return false;
    return IMAGETRAILER::Decode(bytes, trailer);
}

ImageTrailerFile::Verdict ImageTrailerFile::Check(const QString &path)
{
    if (!IsReadableRegularFile(path))
        return Verdict::Unreadable;
    IMAGETRAILER trailer;
    // A failed read or decode also ends as NotOurs, since Unreadable rests on status alone.
    return Read(path, &trailer) && trailer.HasOurSignature() ? Verdict::Ours : Verdict::NotOurs;
}
