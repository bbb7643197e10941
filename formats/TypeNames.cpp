#include "formats/TypeNames.h"

namespace {

struct TwoNames
{
    const char *stored; // the type name in the header record
    const char *first;  // the name it is shown and filed under
    const char *second; // its other extension
};

constexpr TwoNames kTwoNames[] = {
    {"JPEG, JPG", "JPEG", "JPG"}, {"MPEG, MPG", "MPEG", "MPG"}, {"AIFF, AIF", "AIFF", "AIF"},
    {"MIDI, MID", "MIDI", "MID"}, {"TIFF, TIF", "TIFF", "TIF"}, {"ACD, W64", "ACD", "W64"},
};

} // namespace

QString TypeNames::Short(const QString &typeName)
{
    for (const TwoNames &t : kTwoNames)
        if (typeName == QLatin1String(t.stored))
            return QLatin1String(t.first);
    return typeName;
}

QString TypeNames::ForExtension(const QString &extension)
{
    const QString upper = extension.toUpper();
    for (const TwoNames &t : kTwoNames)
        if (upper == QLatin1String(t.second))
            return QLatin1String(t.first);
    return upper;
}
