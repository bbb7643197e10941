#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstring>

// A read-only view of a window of sectors read from a disk. Offsets are
// signed, so a place computed in front of the window simply reads as outside.
// Every field is read through a bounds test that fails closed: an offset or
// length outside the view reads nothing and leaves the caller's value alone,
// or gives the fallback. (device/ByteCursor reads fixed records; this one
// serves the recognisers' walks, which keep a field's last value.)
class WindowCursor
{
public:
    WindowCursor() = default;
    WindowCursor(const void *data, qint64 size)
        : m_data(static_cast<const uchar *>(data)), m_size(data && size > 0 ? size : 0) {}
    explicit WindowCursor(const QByteArray &bytes)
        : WindowCursor(bytes.constData(), bytes.size()) {}

    qint64 Size() const { return m_size; }

    // True when the `need` bytes from `off` lie inside the view.
    bool Has(qint64 off, qint64 need) const
    {
        return off >= 0 && need >= 0 && need <= m_size && off <= m_size - need;
    }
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
    quint8 U8Or(qint64 off, quint8 fallback = 0) const { U8(off, fallback); return fallback; }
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
    QByteArray Bytes(qint64 off, qint64 n) const
    {
        const uchar *p = At(off, n);
        return p ? QByteArray(reinterpret_cast<const char *>(p), int(n)) : QByteArray();
    }

private:
    const uchar *m_data = nullptr;
    qint64 m_size = 0;
};
