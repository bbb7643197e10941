#include "preview/JpegConverter.h"

#include "platform/CameraRawDecoder.h"
#include "platform/DestinationFs.h"
#include "preview/PhotoTypes.h"
#include "preview/PreviewTempFolder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

namespace {

// Reads with the reader's own scaling where it has one (JPEG decodes at a
// fraction of its size), so a thumbnail never costs a whole photo.
QImage ReadScaled(QImageReader &reader, const QSize &bound)
{
    reader.setAutoTransform(true);
    if (bound.isValid() && !bound.isEmpty()) {
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
            reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (!image.isNull() && bound.isValid() && !bound.isEmpty()
        && (image.width() > bound.width() || image.height() > bound.height()))
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The first bytes of a JPEG (a RAW copy is often the embedded JPEG itself).
bool StartsAsJpeg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(3);
    return head.size() == 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

} // namespace

JpegConverter::JpegConverter(PreviewTempFolder &folder, std::shared_ptr<const CameraRawDecoder> raw)
    : m_folder(folder)
    , m_raw(std::move(raw))
{
}

QImage JpegConverter::DecodeBytes(const QByteArray &data, const QSize &bound)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return ReadScaled(reader, bound);
}

QImage JpegConverter::LoadRaw(const QString &path, const QSize &bound) const
{
    if (!m_raw)
        return {};
    const CameraRawDecoder::Picture picture = m_raw->Decode(path);
    QImage image = picture.IsNull() ? QImage() : DecodeBytes(picture.Data, bound);
    if (image.isNull() && picture.Format == CameraRawDecoder::Picture::Kind::Jpeg) {
        // The embedded picture does not load: the sensor data then.
        const CameraRawDecoder::Picture sensor = m_raw->Decode(path, CameraRawDecoder::Source::SensorData);
        if (!sensor.IsNull())
            image = DecodeBytes(sensor.Data, bound);
    }
    return image;
}

QImage JpegConverter::LoadPicture(const QString &path, const QSize &bound) const
{
    // A camera RAW file goes to the RAW decoder first: Qt's TIFF reader
    // would show the small first picture of a TIFF-based RAW, or nothing.
    const bool raw = PhotoTypes::IsCameraRawFileName(path) && !StartsAsJpeg(path);
    if (raw) {
        const QImage image = LoadRaw(path, bound);
        if (!image.isNull())
            return image;
    }
    QImageReader reader(path);
    QImage image = ReadScaled(reader, bound);
    if (image.isNull() && !raw)
        image = LoadRaw(path, bound);
    return image;
}

QString JpegConverter::ConvertToJpeg(const QString &path, const QSize &bound)
{
    const QString source = path.trimmed();
    const QImage image = LoadPicture(source, bound);
    m_folder.Remove(source);
    if (image.isNull())
        return {};
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
            return {};
    }
    const QString name = m_folder.UniqueName(QStringLiteral("Converted.jpeg"));
    const int file = m_folder.CreateFile(name);
    if (file < 0)
        return {};
    DestinationFs &fs = m_folder.Fs();
    const bool written = fs.Write(file, jpeg.constData(), jpeg.size()) == DestinationFs::Result::Ok;
    if (fs.Close(file) != DestinationFs::Result::Ok || !written) {
        m_folder.Remove(name);
        return {};
    }
    return m_folder.PathOf(name);
}
