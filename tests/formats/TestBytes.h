#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Little byte builders for the synthetic cases that no tool writes (broken
// lengths, cycles, texts in chosen places).
namespace TestBytes {

inline QByteArray U16(quint16 v, bool be)
{
    QByteArray b(2, '\0');
    b[be ? 0 : 1] = char(v >> 8);
    b[be ? 1 : 0] = char(v);
    return b;
}

inline QByteArray U32(quint32 v, bool be)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[be ? 3 - i : i] = char(v >> (8 * i));
    return b;
}

inline void Put32(QByteArray &b, int at, quint32 v, bool be) { b.replace(at, 4, U32(v, be)); }

// A JPEG marker segment: FF marker, big-endian length (payload + 2), payload.
inline QByteArray Segment(uchar marker, const QByteArray &payload)
{
    return QByteArray("\xFF", 1) + char(marker) + U16(quint16(payload.size() + 2), true) + payload;
}

// A baseline frame header of the given size (one component).
inline QByteArray FrameHeader(quint16 width, quint16 height, uchar marker = 0xC0)
{
    return Segment(marker, QByteArray("\x08", 1) + U16(height, true) + U16(width, true)
                               + QByteArray("\x01\x01\x11\x00", 4));
}

// One directory entry to build: its value bytes go behind the directory.
struct IfdEntry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;      // placed behind the directory, its offset in the entry
    qint64 rawValue = -1;  // or this value field as is (when not -1)
};

// A TIFF header and one directory at `ifdOffset` (from the header's start),
// with every value placed behind the directory. `next` is the next-directory
// offset. The bytes between the header and the directory are zeros.
inline QByteArray Tiff(const QList<IfdEntry> &entries, bool be, quint32 ifdOffset = 8, quint32 next = 0)
{
    QByteArray out = be ? QByteArray("MM\x00\x2A", 4) : QByteArray("II\x2A\x00", 4);
    out += U32(ifdOffset, be);
    out.append(QByteArray(int(ifdOffset) - out.size(), '\0'));
    quint32 data = ifdOffset + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray values;
    out += U16(quint16(entries.size()), be);
    for (const IfdEntry &e : entries) {
        out += U16(e.tag, be) + U16(e.type, be) + U32(e.count, be);
        if (e.rawValue >= 0) {
            out += U32(quint32(e.rawValue), be);
        } else {
            out += U32(data + quint32(values.size()), be);
            values += e.value;
        }
    }
    out += U32(next, be);
    return out + values;
}

// An APP1 EXIF segment holding `tiff`.
inline QByteArray ExifSegment(const QByteArray &tiff)
{
    return Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

} // namespace TestBytes
