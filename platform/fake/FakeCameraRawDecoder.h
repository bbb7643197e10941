#pragma once

#include "platform/CameraRawDecoder.h"

#include <QMutex>
#include <QStringList>

// A RAW decoder for tests: answers every file with the picture set, and
// keeps the paths it was asked about.
class FakeCameraRawDecoder : public CameraRawDecoder
{
public:
    Picture Answer;           // for Source::Any
    Picture SensorAnswer;     // for Source::SensorData

    Picture Decode(const QString &path, Source source = Source::Any) const override
    {
        QMutexLocker lock(&m_mutex);
        m_asked.append(path);
        return source == Source::Any ? Answer : SensorAnswer;
    }

    QStringList Asked() const
    {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }

private:
    mutable QMutex m_mutex;
    mutable QStringList m_asked;
};
