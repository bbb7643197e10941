#pragma once

#include <QString>

// The one sanitiser of names that come from a disk. Applied where a name
// enters the result model and again where a file or folder is created, so a
// name read from a disk is always one path component:
// - "/" and NUL become "-", other control characters "_";
// - a lone UTF-16 surrogate becomes U+FFFD;
// - "", "." and ".." become "_", "_." and "_..";
// - at most 255 bytes of UTF-8, cut in the base name so the extension stays.
namespace SafeName {

QString SanitizeComponent(const QString &name);

// Longest name in UTF-8 bytes that Linux file systems take.
constexpr int MaxComponentBytes = 255;

} // namespace SafeName
