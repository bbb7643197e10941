#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class CameraRawDecoder;
class PreviewTempFolder;

// Turns copies of photos into JPEG files and decodes pictures for the
// previews: Qt's picture readers for every kind they know (JPEG, PNG, TIFF,
// BMP, GIF, and the JPEG or TIFF a RAW file often is), the camera RAW decoder
// for the rest. Output files get names no other conversion uses, so the
// GUI thread and the preview workers never meet on one. Thread-safe.
class JpegConverter
{
public:
    // raw: may be null (camera RAW files then convert only when Qt can read them).
    JpegConverter(PreviewTempFolder &folder, std::shared_ptr<const CameraRawDecoder> raw);

    // Converts the picture at path (blanks at both ends removed) into a new
    // JPEG file of the preview folder, removes the source copy, and returns
    // the JPEG's path; empty when no JPEG was made (the source is removed in
    // any case). A valid bound makes the JPEG no larger than needed.
    QString ConvertToJpeg(const QString &path, const QSize &bound = QSize());

    // The picture at path scaled to fit bound with its aspect kept (an
    // invalid bound: full size); decoded at that size where the reader can.
    // Null when it cannot be read.
    QImage LoadPicture(const QString &path, const QSize &bound = QSize()) const;
    // The same for encoded bytes (a JPEG, PNG, PPM ...).
    static QImage DecodeBytes(const QByteArray &data, const QSize &bound = QSize());

private:
    QImage LoadRaw(const QString &path, const QSize &bound) const;

    PreviewTempFolder &m_folder;
    std::shared_ptr<const CameraRawDecoder> m_raw;
};
