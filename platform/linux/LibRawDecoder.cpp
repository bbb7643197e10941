/*
 * Turns a camera RAW file into a preview, from its embedded thumbnail or a half-size rendering of
 * its sensor data. Decode tries them in that order, and both results pass through PictureOf, which
 * copies the bytes out and frees LibRaw's buffer; bitmaps become PPM in PpmOf. Without
 * PHOTO_HAVE_LIBRAW the same methods are built as stubs.
 */
#include "platform/linux/LibRawDecoder.h"

#include <QFile>

#ifdef PHOTO_HAVE_LIBRAW
#include <libraw/libraw.h>

#include <memory>

namespace {

// Pictures larger than this are not made for a preview.
constexpr qint64 MaxPictureBytes = 256ll * 1024 * 1024;

// A bitmap of LibRaw as binary PPM; empty for a layout PPM cannot hold.
QByteArray PpmOf(const libraw_processed_image_t &image)
{
    if (image.colors != 3 || image.bits != 8 || image.width == 0 || image.height == 0)
        return {};
    // Widened to 64 bits before multiplying: 65535 x 65535 x 3 would overflow an int.
    const qint64 bytes = qint64(image.width) * image.height * 3;
    if (bytes > MaxPictureBytes || bytes > qint64(image.data_size))
        return {};
    QByteArray out = "P6\n" + QByteArray::number(image.width) + ' ' + QByteArray::number(image.height) + "\n255\n";
    out.append(reinterpret_cast<const char *>(image.data), bytes);
    return out;
}

// Takes ownership of image, which must not be used afterwards. Null, an oversized JPEG or a bitmap
// PpmOf turns down gives a picture without data.
CameraRawDecoder::Picture PictureOf(const libraw_processed_image_t *image)
{
    CameraRawDecoder::Picture picture;
    if (!image)
        return picture;
    if (image->type == LIBRAW_IMAGE_JPEG && qint64(image->data_size) <= MaxPictureBytes) {
        picture.Format = CameraRawDecoder::Picture::Kind::Jpeg;
        picture.Data = QByteArray(reinterpret_cast<const char *>(image->data), qsizetype(image->data_size));
    } else if (image->type == LIBRAW_IMAGE_BITMAP) {
        picture.Data = PpmOf(*image);
        if (!picture.Data.isEmpty())
            picture.Format = CameraRawDecoder::Picture::Kind::Ppm;
    }
    LibRaw::dcraw_clear_mem(const_cast<libraw_processed_image_t *>(image));
    return picture;
}

} // namespace

CameraRawDecoder::Picture LibRawDecoder::Decode(const QString &path, Source source) const
{
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    if (source == Source::Any && raw->unpack_thumb() == LIBRAW_SUCCESS) {
        const Picture thumb = PictureOf(raw->dcraw_make_mem_thumb(&error));
        // A thumbnail that PictureOf could not use falls through to the sensor data.
        if (!thumb.IsNull())
            return thumb;
    }
    // These must be set before dcraw_process, which reads them; 8 bits is the only depth PpmOf
    // accepts.
    raw->imgdata.params.half_size = 1;
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 8;
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
        return {};
    return PictureOf(raw->dcraw_make_mem_image(&error));
}

bool LibRawDecoder::Available()
{
    return true;
}

#else

CameraRawDecoder::Picture LibRawDecoder::Decode(const QString &, Source) const
{
    return {};
}

bool LibRawDecoder::Available()
{
    return false;
}

#endif
