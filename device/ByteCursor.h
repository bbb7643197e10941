#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <cstddef>
#include <cstring>

// The one reader of on-disk fields: a read-only view of a byte buffer (a
// record, a sector, a window of sectors) in which every read is
// bounds-checked and fails closed. It offers two ways to read:
//
//  - Record reads (U8(offset), U16LE, U32BE, Bytes, Text8, ...): a read
//    outside the buffer yields 0 (or an empty value) and makes Ok() false for
//    good, so a parser of a fixed record reads all its fields and tests once.
//  - Walk reads (U8/U16/U32(off, bigEndian, out), the ...Or forms, At,
//    Matches, Copy): const, with signed offsets, so a place computed in front
//    of the buffer simply reads as outside; a read outside leaves the
//    caller's value alone (or gives the fallback) and does not touch Ok().
//    The recognisers' walks use these, keeping a field's last value.
class ByteCursor
{
public:
    ByteCursor() = default;
    ByteCursor(const void *data, size_t size);
    explicit ByteCursor(QByteArrayView bytes);

    size_t Size() const { return m_size; }
    bool Ok() const { return m_ok; }
    // True when the `need` bytes from `off` lie inside the buffer. Does not
    // fail the cursor.
    bool Has(qint64 off, qint64 need) const
    {
        const qint64 size = qint64(m_size);
        return off >= 0 && need >= 0 && need <= size && off <= size - need;
    }

    // --- Record reads ---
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

    // --- Walk reads ---
    // The bytes from `off`, or null when `need` of them are not there.
    const uchar *At(qint64 off, qint64 need) const { return Has(off, need) ? m_data + off : nullptr; }
    bool U8(qint64 off, quint8 &out) const
    {
        if (!Has(off, 1))
            return false;
        out = m_data[off];
        return true;
    }
    bool U16(qint64 off, bool bigEndian, quint16 &out) const
    {
        const uchar *p = At(off, 2);
        if (!p)
            return false;
        out = bigEndian ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
        return true;
    }
    bool U32(qint64 off, bool bigEndian, quint32 &out) const
    {
        const uchar *p = At(off, 4);
        if (!p)
            return false;
        out = bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                        : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
        return true;
    }
    quint8 U8Or(qint64 off, quint8 fallback = 0) const
    {
        U8(off, fallback);
        return fallback;
    }
    quint16 U16Or(qint64 off, bool bigEndian, quint16 fallback = 0) const
    {
        U16(off, bigEndian, fallback);
        return fallback;
    }
    quint32 U32Or(qint64 off, bool bigEndian, quint32 fallback = 0) const
    {
        U32(off, bigEndian, fallback);
        return fallback;
    }
    // The signed 16-bit value at `off`, sign-extended; `fallback` outside.
    int I16Or(qint64 off, bool bigEndian, int fallback = 0) const
    {
        quint16 v = 0;
        return U16(off, bigEndian, v) ? int(qint16(v)) : fallback;
    }
    // True when the `n` bytes at `off` equal `bytes`.
    bool Matches(qint64 off, const void *bytes, qint64 n) const
    {
        const uchar *p = At(off, n);
        return p && std::memcmp(p, bytes, size_t(n)) == 0;
    }
    // A copy of the `n` bytes at `off`; empty when they are not all there.
    QByteArray Copy(qint64 off, qint64 n) const
    {
        const uchar *p = At(off, n);
        return p ? QByteArray(reinterpret_cast<const char *>(p), qsizetype(n)) : QByteArray();
    }

private:
    // The bytes of a record read; null (and the cursor failed) outside.
    const unsigned char *Take(size_t offset, size_t count);

    const unsigned char *m_data = nullptr;
    size_t m_size = 0;
    bool m_ok = true;
};

// The record reads are inline: the walks over on-disk records call them for
// every field.
inline ByteCursor::ByteCursor(const void *data, size_t size)
    : m_data(static_cast<const unsigned char *>(data)), m_size(data ? size : 0)
{
}

inline ByteCursor::ByteCursor(QByteArrayView bytes)
    : ByteCursor(bytes.data(), size_t(bytes.size()))
{
}

inline const unsigned char *ByteCursor::Take(size_t offset, size_t count)
{
    if (count > m_size || offset > m_size - count) {
        m_ok = false;
        return nullptr;
    }
    return m_data + offset;
}

inline quint8 ByteCursor::U8(size_t offset)
{
    const unsigned char *p = Take(offset, 1);
    return p ? *p : 0;
}

inline quint16 ByteCursor::U16LE(size_t offset)
{
    const unsigned char *p = Take(offset, 2);
    return p ? qFromLittleEndian<quint16>(p) : 0;
}

inline quint32 ByteCursor::U32LE(size_t offset)
{
    const unsigned char *p = Take(offset, 4);
    return p ? qFromLittleEndian<quint32>(p) : 0;
}

inline quint64 ByteCursor::U64LE(size_t offset)
{
    const unsigned char *p = Take(offset, 8);
    return p ? qFromLittleEndian<quint64>(p) : 0;
}

inline quint16 ByteCursor::U16BE(size_t offset)
{
    const unsigned char *p = Take(offset, 2);
    return p ? qFromBigEndian<quint16>(p) : 0;
}

inline quint32 ByteCursor::U32BE(size_t offset)
{
    const unsigned char *p = Take(offset, 4);
    return p ? qFromBigEndian<quint32>(p) : 0;
}

inline quint64 ByteCursor::U64BE(size_t offset)
{
    const unsigned char *p = Take(offset, 8);
    return p ? qFromBigEndian<quint64>(p) : 0;
}
