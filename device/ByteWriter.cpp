/*
 * Every field write asks At for its span and stores only if it gets a pointer, so a field that
 * does not fit is left out whole. The failure lasts, while later writes that fit still go through,
 * so a caller can write all fields and test Ok() once before using Data().
 */
#include "device/ByteWriter.h"

#include <QtEndian>

#include <cstring>

ByteWriter::ByteWriter(size_t size)
    : m_data(qsizetype(size), '\0')
{
}

char *ByteWriter::At(size_t offset, size_t count)
{
    const size_t size = size_t(m_data.size());
    // Compared by subtraction because offset + count could wrap around for a huge offset and seem
    // to fit.
    if (count > size || offset > size - count) {
        m_ok = false;
        return nullptr;
    }
    return m_data.data() + offset;
}

void ByteWriter::U8(size_t offset, quint8 value)
{
    if (char *p = At(offset, 1))
        *p = char(value);
}

void ByteWriter::U16LE(size_t offset, quint16 value)
{
    if (char *p = At(offset, 2))
        qToLittleEndian(value, p);
}

void ByteWriter::U32LE(size_t offset, quint32 value)
{
    if (char *p = At(offset, 4))
        qToLittleEndian(value, p);
}

void ByteWriter::U64LE(size_t offset, quint64 value)
{
    if (char *p = At(offset, 8))
        qToLittleEndian(value, p);
}

void ByteWriter::U16BE(size_t offset, quint16 value)
{
    if (char *p = At(offset, 2))
        qToBigEndian(value, p);
}

void ByteWriter::U32BE(size_t offset, quint32 value)
{
    if (char *p = At(offset, 4))
        qToBigEndian(value, p);
}

void ByteWriter::U64BE(size_t offset, quint64 value)
{
    if (char *p = At(offset, 8))
        qToBigEndian(value, p);
}

void ByteWriter::Bytes(size_t offset, const QByteArray &bytes)
{
    if (char *p = At(offset, size_t(bytes.size())))
        std::memcpy(p, bytes.constData(), size_t(bytes.size()));
}

void ByteWriter::Text8(size_t offset, size_t fieldBytes, const QString &text)
{
    char *p = At(offset, fieldBytes);
    if (!p || fieldBytes == 0)
        return;
    QByteArray utf8;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is converted as one step, since its halves have no valid UTF-8 form
        // alone.
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray ch = text.mid(i, len).toUtf8();
        // One byte stays free for the terminating zero: in a 4-byte field "aé" takes 3 bytes and
        // fits, and a further character is dropped.
        if (size_t(utf8.size() + ch.size()) > fieldBytes - 1)
            break;
        utf8 += ch;
        i += len;
    }
    std::memset(p, 0, fieldBytes);
    std::memcpy(p, utf8.constData(), size_t(utf8.size()));
}

void ByteWriter::Utf16LE(size_t offset, size_t fieldBytes, const QString &text)
{
    char *p = At(offset, fieldBytes);
    if (!p)
        return;
    std::memset(p, 0, fieldBytes);
    // Halving rounds down, so a 5-byte field takes two units and its last byte stays zero.
    const size_t units = qMin(size_t(text.size()), fieldBytes / 2);
    for (size_t i = 0; i < units; ++i)
        qToLittleEndian(quint16(text.at(qsizetype(i)).unicode()), p + 2 * i);
}
