#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <algorithm>

// Lays out TIFF-structured files byte by byte for the camera-RAW tests: a
// header, directories with their out-of-line values right behind them, data
// blocks, and pointers patched in once the block they point to is placed.
// Offsets are file positions unless a directory is written with a base (the
// TIFF header of a maker note, for one).
class TiffAssembler
{
public:
    struct Tag
    {
        quint16 tag = 0;
        quint16 type = 0;
        quint32 count = 0;
        QByteArray value; // in the file's order; inline when 4 bytes or fewer
    };

    // A file that begins with `magic` (the TIFF header of its order when
    // empty) and IFD0's offset, 0 until SetIfd0.
    explicit TiffAssembler(bool bigEndian, const QByteArray &magic = QByteArray()) : m_be(bigEndian)
    {
        bytes = magic.isEmpty() ? (bigEndian ? QByteArray("MM\x00\x2A", 4) : QByteArray("II\x2A\x00", 4)) : magic;
        bytes += U32(0);
    }

    QByteArray bytes;
    bool BigEndian() const { return m_be; }
    quint32 Pos() const { return quint32(bytes.size()); }

    QByteArray U16(quint16 v) const
    {
        QByteArray b(2, '\0');
        b[m_be ? 0 : 1] = char(v >> 8);
        b[m_be ? 1 : 0] = char(v);
        return b;
    }
    QByteArray U32(quint32 v) const
    {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[m_be ? 3 - i : i] = char(v >> (8 * i));
        return b;
    }

    // Tags, their values in the file's order.
    Tag Ascii(quint16 tag, const QByteArray &text) const
    {
        return {tag, 2, quint32(text.size() + 1), text + QByteArray(1, '\0')};
    }
    Tag Short(quint16 tag, quint16 v) const { return {tag, 3, 1, U16(v)}; }
    Tag Long(quint16 tag, quint32 v) const { return {tag, 4, 1, U32(v)}; }
    Tag Longs(quint16 tag, const QList<quint32> &v) const
    {
        QByteArray b;
        for (quint32 x : v)
            b += U32(x);
        return {tag, 4, quint32(v.size()), b};
    }
    Tag Shorts(quint16 tag, const QList<quint16> &v) const
    {
        QByteArray b;
        for (quint16 x : v)
            b += U16(x);
        return {tag, 3, quint32(v.size()), b};
    }
    Tag Rational(quint16 tag, quint32 num, quint32 den) const { return {tag, 5, 1, U32(num) + U32(den)}; }
    Tag Undefined(quint16 tag, const QByteArray &b) const { return {tag, 7, quint32(b.size()), b}; }

    void Align(int to = 2)
    {
        while (bytes.size() % to)
            bytes.append('\0');
    }
    // Appends a block at a word boundary; its file position.
    quint32 Append(const QByteArray &b)
    {
        Align();
        const quint32 at = Pos();
        bytes += b;
        return at;
    }

    // Writes a directory (entries sorted by tag) with its out-of-line values
    // behind it; offsets in it count from `base`. Its file position.
    quint32 WriteIfd(QList<Tag> tags, quint32 base = 0, quint32 next = 0)
    {
        std::stable_sort(tags.begin(), tags.end(), [](const Tag &a, const Tag &b) { return a.tag < b.tag; });
        Align();
        const quint32 at = Pos();
        quint32 data = at + 2 + 12 * quint32(tags.size()) + 4;
        QByteArray entries = U16(quint16(tags.size())), values;
        for (const Tag &t : tags) {
            entries += U16(t.tag) + U16(t.type) + U32(t.count);
            if (t.value.size() <= 4) {
                entries += t.value + QByteArray(4 - t.value.size(), '\0');
            } else {
                entries += U32(data + quint32(values.size()) - base);
                values += t.value;
                if (values.size() % 2)
                    values.append('\0');
            }
        }
        bytes += entries + U32(next) + values;
        return at;
    }

    // The file position of the first entry with `tag` of the directory at
    // `ifd`; -1 when there is none.
    int EntryAt(quint32 ifd, quint16 tag) const
    {
        const int n = Read16(ifd);
        for (int i = 0; i < n; ++i) {
            const int e = int(ifd) + 2 + 12 * i;
            if (Read16(quint32(e)) == tag)
                return e;
        }
        return -1;
    }
    // Patches an entry's value field (and its count, when given).
    void SetValue(quint32 ifd, quint16 tag, quint32 value, qint64 count = -1)
    {
        const int e = EntryAt(ifd, tag);
        Q_ASSERT(e >= 0);
        Put32(quint32(e) + 8, value);
        if (count >= 0)
            Put32(quint32(e) + 4, quint32(count));
    }
    // Patches element `index` of an out-of-line LONG array entry.
    void SetElement(quint32 ifd, quint16 tag, int index, quint32 value, quint32 base = 0)
    {
        const int e = EntryAt(ifd, tag);
        Q_ASSERT(e >= 0);
        Put32(Read32(quint32(e) + 8) + base + 4 * quint32(index), value);
    }
    void SetNext(quint32 ifd, quint32 next) { Put32(ifd + 2 + 12 * quint32(Read16(ifd)), next); }
    void SetIfd0(quint32 offset) { Put32(4, offset); }

    void Put32(quint32 at, quint32 v) { bytes.replace(int(at), 4, U32(v)); }
    void Put16(quint32 at, quint16 v) { bytes.replace(int(at), 2, U16(v)); }
    quint16 Read16(quint32 at) const
    {
        const uchar *p = reinterpret_cast<const uchar *>(bytes.constData()) + at;
        return m_be ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
    }
    quint32 Read32(quint32 at) const
    {
        const uchar *p = reinterpret_cast<const uchar *>(bytes.constData()) + at;
        return m_be ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                    : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    }

private:
    bool m_be;
};
