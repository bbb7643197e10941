#pragma once

#include <QString>

// The one cleaning of every name that comes from a disk, applied where the
// name enters the result model and again where a file is created: the result
// is always usable as a single path component.
//  - '/', NUL and control characters are removed;
//  - never "", "." or ".." (the fallback is used, or "_" without one);
//  - at most 255 bytes of UTF-8, the extension kept when the name is cut.
class NameSanitizer
{
public:
    static constexpr int MaxNameBytes = 255;

    // A name that needs no change comes back as it is (shared, not copied).
    static QString Sanitize(const QString &name, const QString &fallback = QString());
    // The same with the decimal id as the fallback, made only when needed.
    static QString Sanitize(const QString &name, qint64 fallbackId);
};
