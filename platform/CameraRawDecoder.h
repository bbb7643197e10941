#pragma once

#include <QByteArray>
#include <QString>

// Pictures of camera RAW files, for previews: the picture the camera embedded
// in the file when it has one, otherwise the sensor data decoded at half size.
// The result is encoded bytes a picture reader can load: a JPEG as the camera
// wrote it, or a decoded bitmap as binary PPM (P6). Reads only the file at
// the path; thread-safe (each call decodes on its own).
class CameraRawDecoder
{
public:
    struct Picture
    {
        enum class Kind { None, Jpeg, Ppm };
        Kind Format = Kind::None;
        QByteArray Data;
        bool IsNull() const { return Format == Kind::None || Data.isEmpty(); }
    };

    // Where the picture comes from: the embedded picture when there is one
    // (else the sensor data), or the sensor data only (when the embedded
    // picture turned out unreadable).
    enum class Source { Any, SensorData };

    virtual ~CameraRawDecoder() = default;

    // The picture of the RAW file at path; a null picture when the file is
    // not a RAW file the decoder knows or cannot be read.
    virtual Picture Decode(const QString &path, Source source = Source::Any) const = 0;
};
