#pragma once

#include "platform/CameraRawDecoder.h"

// Camera RAW pictures through LibRaw: the embedded thumbnail when the file
// has one, otherwise the sensor data decoded at half size (8 bits a channel).
class LibRawDecoder : public CameraRawDecoder
{
public:
    Picture Decode(const QString &path, Source source = Source::Any) const override;
    // False when the program was built without LibRaw (Decode then fails).
    static bool Available();
};
