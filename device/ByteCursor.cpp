#include "device/ByteCursor.h"

#include <QtEndian>

ByteCursor::ByteCursor(const void *data, size_t size)
    : m_data(static_cast<const unsigned char *>(data)), m_size(data ? size : 0)
{
}

ByteCursor::ByteCursor(QByteArrayView bytes)
    : ByteCursor(bytes.data(), size_t(bytes.size()))
{
}

const unsigned char *ByteCursor::Take(size_t offset, size_t count)
{
    if (count > m_size || offset > m_size - count) {
        m_ok = false;
        return nullptr;
    }
    return m_data + offset;
}

quint8 ByteCursor::U8(size_t offset)
{
    const unsigned char *p = Take(offset, 1);
    return p ? *p : 0;
}

quint16 ByteCursor::U16LE(size_t offset)
{
    const unsigned char *p = Take(offset, 2);
    return p ? qFromLittleEndian<quint16>(p) : 0;
}

quint32 ByteCursor::U32LE(size_t offset)
{
    const unsigned char *p = Take(offset, 4);
    return p ? qFromLittleEndian<quint32>(p) : 0;
}

quint64 ByteCursor::U64LE(size_t offset)
{
    const unsigned char *p = Take(offset, 8);
    return p ? qFromLittleEndian<quint64>(p) : 0;
}

quint16 ByteCursor::U16BE(size_t offset)
{
    const unsigned char *p = Take(offset, 2);
    return p ? qFromBigEndian<quint16>(p) : 0;
}

quint32 ByteCursor::U32BE(size_t offset)
{
    const unsigned char *p = Take(offset, 4);
    return p ? qFromBigEndian<quint32>(p) : 0;
}

quint64 ByteCursor::U64BE(size_t offset)
{
    const unsigned char *p = Take(offset, 8);
    return p ? qFromBigEndian<quint64>(p) : 0;
}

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
    for (size_t i = 0; i + 1 < fieldBytes; i += 2) {
        const quint16 unit = qFromLittleEndian<quint16>(p + i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}
