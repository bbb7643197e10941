#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <cstddef>

// Fail-closed reader of fields at fixed offsets of a byte buffer. Every read
// is bounds-checked (need <= size && offset <= size - need); a read outside
// the buffer yields 0 (or an empty value) and makes Ok() false for good, so a
// parser can read all its fields and test once.
class ByteCursor
{
public:
    ByteCursor(const void *data, size_t size);
    explicit ByteCursor(QByteArrayView bytes);

    size_t Size() const { return m_size; }
    bool Ok() const { return m_ok; }
    // True when [offset, offset + count) lies inside the buffer. Does not fail the cursor.
    bool Has(size_t offset, size_t count) const;

    quint8 U8(size_t offset);
    quint16 U16LE(size_t offset);
    quint32 U32LE(size_t offset);
    quint64 U64LE(size_t offset);
    quint16 U16BE(size_t offset);
    quint32 U32BE(size_t offset);
    quint64 U64BE(size_t offset);
    QByteArray Bytes(size_t offset, size_t count);
    // 8-bit text of a fixed-width field, ending at its first zero byte (UTF-8).
    QString Text8(size_t offset, size_t fieldBytes);
    // Little-endian UTF-16 text of a fixed-width field, ending at its first zero unit.
    QString Utf16LE(size_t offset, size_t fieldBytes);

private:
    const unsigned char *At(size_t offset, size_t count);

    const unsigned char *m_data;
    size_t m_size;
    bool m_ok = true;
};
