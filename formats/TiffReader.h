#pragma once

#include "formats/ParserContext.h"
#include "formats/SectorWindow.h"

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// One 12-byte entry of a TIFF image file directory.
struct TiffEntry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    quint32 value = 0;   // the value field as a 32-bit number in the file's order
    uchar field[4] = {}; // the value field as stored

    // Bytes of the entry's values: count times the size of its type; 0 for
    // types that TIFF does not define.
    quint64 ValueBytes() const;
    // True when the values are stored in the value field itself.
    bool IsInline() const { return ValueBytes() <= 4; }
};

// A directory as read: its entries in stored order and its next link.
struct TiffDirectory
{
    quint64 offset = 0;   // from the TIFF header the reader is based at
    int storedCount = 0;  // the entry count as stored (signed 16-bit)
    QVector<TiffEntry> entries;
    quint32 next = 0;     // next-directory offset, 0 when there is none
    bool nextRead = false;

    // The first entry with this tag, or null.
    const TiffEntry *Find(quint16 tag) const;
    // The value field of the first entry with this tag, or `fallback`.
    quint32 ValueOr(quint16 tag, quint32 fallback = 0) const
    {
        const TiffEntry *e = Find(tag);
        return e ? e->value : fallback;
    }
    // Offset of the first byte behind the directory's stored entries and link.
    quint64 End() const { return offset + 6 + 12 * quint64(qMax(storedCount, 0)); }
};

// Reads TIFF directories, values and arrays of the found file through the
// parser context, in small windows of whole sectors. Offsets are counted from
// the TIFF header at file position `base` (0 for a file that begins with its
// header; the header inside a maker note or an EXIF block otherwise). Every
// read is bounded: a directory by kMaxEntries entries, a value by the
// caller's limit, all reads of one reader together by kReadBudget bytes, so
// no file can make one parse expensive.
class TiffReader
{
public:
    static constexpr int kMaxEntries = 512;
    static constexpr quint64 kReadBudget = quint64(256) << 10;

    TiffReader(const ParserContext &ctx, bool bigEndian, quint64 base = 0);

    // The byte order of a TIFF header: "II*\0" little-endian, "MM\0*"
    // big-endian. False for anything else.
    static bool HeaderOrder(const QByteArray &first4, bool &bigEndian);

    bool BigEndian() const { return m_be; }
    void SetBigEndian(bool bigEndian) { m_be = bigEndian; }
    quint64 Base() const { return m_base; }
    const ParserContext &Context() const { return m_ctx; }
    // File position of a TIFF offset.
    quint64 FilePos(quint64 offset) const { return m_base + offset; }

    // Reads the directory at `offset`: its count, as many of its entries as
    // can be read (at most kMaxEntries) and its next link. False when the
    // count cannot be read or is not positive, or a stop was requested.
    bool ReadDirectory(quint64 offset, TiffDirectory &dir);

    // The entry's values when they are 1 to `maxBytes` bytes long: from the
    // value field, or from the offset it holds. Empty otherwise, or when they
    // cannot all be read.
    QByteArray Value(const TiffEntry &e, quint64 maxBytes);
    // The element `index` of a SHORT, LONG or IFD array entry; false when
    // there is no such element or it cannot be read.
    bool Element(const TiffEntry &e, quint32 index, quint32 &out);
    // All elements of a SHORT, LONG or IFD array entry of at most `cap`
    // elements, read at once; false when it is longer or cannot be read.
    bool Elements(const TiffEntry &e, quint32 cap, QVector<quint32> &out);
    // The `n` bytes at `offset`; empty when they cannot all be read.
    QByteArray Bytes(quint64 offset, qint64 n);
    bool U32At(quint64 offset, quint32 &out);
    bool U16At(quint64 offset, quint16 &out);
    quint32 U32Or(quint64 offset, quint32 fallback = 0)
    {
        U32At(offset, fallback);
        return fallback;
    }

    // Reads the directory that the entry `tag` of `from` points at, `skip`
    // bytes after the offset it holds (a maker note's header); false when
    // there is no such entry, it holds 0, or the directory cannot be read.
    bool ReadPointed(const TiffDirectory &from, quint16 tag, TiffDirectory &to, quint64 skip = 0);
    // The offset of the maker note in the Exif directory that `ifd0` points
    // at; 0 when there is none.
    quint32 MakerNoteAt(const TiffDirectory &ifd0);

private:
    // Makes the window hold the `n` bytes at file position `pos`.
    bool Ensure(quint64 pos, qint64 n);

    const ParserContext &m_ctx;
    bool m_be;
    const quint64 m_base;
    SectorWindow m_win;
    quint64 m_spent = 0;
};
