#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>

// Writes fields at fixed offsets into a zero-filled buffer of fixed size.
// A write that would not fit is dropped and makes Ok() false.
class ByteWriter
{
public:
    explicit ByteWriter(size_t size);

    bool Ok() const { return m_ok; }
    const QByteArray &Data() const { return m_data; }

    void U8(size_t offset, quint8 value);
    void U16LE(size_t offset, quint16 value);
    void U32LE(size_t offset, quint32 value);
    void U64LE(size_t offset, quint64 value);
    void U16BE(size_t offset, quint16 value);
    void U32BE(size_t offset, quint32 value);
    void U64BE(size_t offset, quint64 value);
    void Bytes(size_t offset, const QByteArray &bytes);
    // UTF-8 text cut to fieldBytes - 1 bytes (whole characters), zero-padded.
    void Text8(size_t offset, size_t fieldBytes, const QString &text);
    // Little-endian UTF-16 text cut to the field, zero-padded; a text that
    // fills the field has no terminating zero.
    void Utf16LE(size_t offset, size_t fieldBytes, const QString &text);

private:
    char *At(size_t offset, size_t count);

    QByteArray m_data;
    bool m_ok = true;
};
