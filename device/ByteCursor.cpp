/*
 * Copies byte and text fields out of the buffer for record reads; each claims its whole field
 * through Take first, so a field partly outside gives an empty result and fails the cursor even if
 * its text ends earlier.
 */
#include "device/ByteCursor.h"

#include <QtEndian>

QByteArray ByteCursor::Bytes(size_t offset, size_t count)
{
    const unsigned char *p = Take(offset, count);
    return p ? QByteArray(reinterpret_cast<const char *>(p), qsizetype(count)) : QByteArray();
}

QString ByteCursor::Text8(size_t offset, size_t fieldBytes)
{
    const unsigned char *p = Take(offset, fieldBytes);
    if (!p)
        return QString();
    size_t n = 0;
    while (n < fieldBytes && p[n] != 0)
        ++n;
    return QString::fromUtf8(reinterpret_cast<const char *>(p), qsizetype(n));
}

QString ByteCursor::Utf16LE(size_t offset, size_t fieldBytes)
{
    const unsigned char *p = Take(offset, fieldBytes);
    if (!p)
        return QString();
    QString text;
    // An odd last byte is left unread: 5 bytes give at most two units.
    for (size_t i = 0; i + 1 < fieldBytes; i += 2) {
        const quint16 unit = qFromLittleEndian<quint16>(p + i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}
