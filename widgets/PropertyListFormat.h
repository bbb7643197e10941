#pragma once

#include <QSettings>

// A QSettings format for XML property lists (the format of the product
// property list we ship). Top-level dictionary keys become settings keys; a
// nested dictionary becomes a group. Strings, integers, reals, booleans,
// dates, data and arrays are read; the same types are written back.
class PropertyListFormat
{
public:
    // Registered once; every later call returns the same format.
    static QSettings::Format Format();

    // The codec itself, for tests and for QSettings.
    static bool Read(QIODevice &device, QSettings::SettingsMap &map);
    static bool Write(QIODevice &device, const QSettings::SettingsMap &map);
};
