/*
 * Reads TIFF directories and the values they point at, in either byte order, through one cached
 * window of sectors. Reads beyond an entry's own four-byte field go through Ensure, which reuses
 * the window when it already holds the range and otherwise charges a shared budget and loads a new
 * one. ReadDirectory decodes entries, and the value methods then take such an entry and fetch from
 * its field or from the offset it holds. Callers give offsets relative to the base; FilePos turns
 * them into file positions.
 */
#include "formats/TiffReader.h"

#include "formats/ParserHelpers.h"
#include "formats/TiffTags.h"

#include <cstring>

namespace {
// A window covers at least this many sectors, so the values that sit right
// behind a directory come with it.
constexpr quint64 kMinWindowSectors = 3;
} // namespace

quint64 TiffEntry::ValueBytes() const
{
    return ParserHelpers::TiffValueBytes(type) * count;
}

// The pointer refers into the entries vector, so it must not be used after the directory is
// refilled or destroyed.
const TiffEntry *TiffDirectory::Find(quint16 tag) const
{
    for (const TiffEntry &e : entries) {
        if (e.tag == tag)
            return &e;
    }
    return nullptr;
}

TiffReader::TiffReader(const ParserContext &ctx, bool bigEndian, quint64 base)
    : m_ctx(ctx), m_be(bigEndian), m_base(base), m_win(ctx)
{
}

bool TiffReader::HeaderOrder(const QByteArray &first4, bool &bigEndian)
{
    // The explicit length 4 is needed because the signature contains a zero byte, which would
    // otherwise end the big-endian literal after "MM".
    if (first4.startsWith(QByteArray("II\x2A\x00", 4))) {
        bigEndian = false;
        return true;
    }
    if (first4.startsWith(QByteArray("MM\x00\x2A", 4))) {
        bigEndian = true;
        return true;
    }
    return false;
}

// A load replaces the window, so callers work out m_win.Offset anew after each call.
bool TiffReader::Ensure(quint64 pos, qint64 n)
{
    if (n < 0 || pos > ~quint64(0) - quint64(n))
        return false;
    if (m_win.Holds(pos, n))
        return true;
    const quint64 ss = m_ctx.sectorSize;
    if (ss == 0)
        return false;
    // The part of the first sector in front of pos counts too: with 512-byte sectors, pos 1000 and
    // n 1200 need 488 + 1200 = 1688 bytes, more than the minimum of 1536.
    const quint64 want = qMax(quint64(n) + pos % ss, kMinWindowSectors * ss);
    if (m_spent + want > kReadBudget)
        return false;
    // Charged before loading, so failed loads use up budget as well.
    m_spent += want;
    if (m_win.Load(pos, want) <= 0)
        return false;
    return m_win.Holds(pos, n);
}

bool TiffReader::ReadDirectory(quint64 offset, TiffDirectory &dir)
{
    dir = TiffDirectory();
    dir.offset = offset;
    if (m_ctx.Aborted())
        return false;
    const quint64 pos = FilePos(offset);
    if (!Ensure(pos, 2))
        return false;
    // The count is signed, so a stored 0x8000 or above comes out negative and is refused.
    dir.storedCount = m_win.Cursor().I16Or(m_win.Offset(pos), m_be);
    if (dir.storedCount <= 0)
        return false;
    const int n = qMin(dir.storedCount, kMaxEntries);
    // The whole directory when it can be had, else what the first window holds.
    Ensure(pos, 2 + 12 * qint64(n) + 4);
    const ByteCursor &c = m_win.Cursor();
    dir.entries.reserve(n);
    for (int i = 0; i < n; ++i) {
        const quint64 at = pos + 2 + 12 * quint64(i);
        if (!m_win.Holds(at, 12))
            break;
        const qint64 o = m_win.Offset(at);
        TiffEntry e;
        e.tag = c.U16Or(o, m_be);
        e.type = c.U16Or(o + 2, m_be);
        e.count = c.U32Or(o + 4, m_be);
        e.value = c.U32Or(o + 8, m_be);
        // The stored bytes are kept because short values sit at the front of the field: a
        // big-endian SHORT 5 is 00 05 00 00, which reads as 0x00050000 in value.
        std::memcpy(e.field, c.At(o + 8, 4), 4);
        dir.entries.append(e);
    }
    const quint64 link = pos + 2 + 12 * quint64(dir.storedCount);
    // A directory cut short, or one with more than kMaxEntries entries, leaves next at 0 and
    // nextRead false, which tells it from a chain that really ends.
    if (dir.entries.size() == dir.storedCount && m_win.Holds(link, 4)) {
        dir.next = c.U32Or(m_win.Offset(link), m_be);
        dir.nextRead = true;
    }
    return true;
}

QByteArray TiffReader::Value(const TiffEntry &e, quint64 maxBytes)
{
    const quint64 n = e.ValueBytes();
    if (n == 0 || n > maxBytes)
        return QByteArray();
    if (n <= 4)
        return QByteArray(reinterpret_cast<const char *>(e.field), int(n));
    return Bytes(e.value, qint64(n));
}

bool TiffReader::Element(const TiffEntry &e, quint32 index, quint32 &out)
{
    if (index >= e.count)
        return false;
    const quint64 size = e.type == 3 ? 2 : (e.type == 4 || e.type == 13) ? 4 : 0;
    if (size == 0)
        return false;
    // Inline when all the values fit the value field, counted with the size
    // read here: the size table has no entry for the IFD type.
    if (quint64(e.count) * size <= 4) {
        const uchar *p = e.field + index * size;
        out = size == 2 ? quint32(quint16(ParserHelpers::ReadInt16(p, m_be)))
                        : ParserHelpers::ReadUInt32(p, m_be);
        return true;
    }
    // Computed in 64 bits so that a large index cannot wrap round to an earlier offset.
    const quint64 at = quint64(e.value) + quint64(index) * size;
    if (size == 2) {
        quint16 v = 0;
        if (!U16At(at, v))
            return false;
        out = v;
        return true;
    }
    return U32At(at, out);
}

bool TiffReader::Elements(const TiffEntry &e, quint32 cap, QVector<quint32> &out)
{
    out.clear();
    const int size = e.type == 3 ? 2 : (e.type == 4 || e.type == 13) ? 4 : 0;
    if (size == 0 || e.count == 0 || e.count > cap)
        return false;
    const quint64 length = quint64(e.count) * quint64(size);
    // All four field bytes are taken even for a single SHORT; the size check below only asks for
    // enough.
    const QByteArray bytes = length <= 4 ? QByteArray(reinterpret_cast<const char *>(e.field), 4)
                                         : Bytes(e.value, qint64(length));
    if (bytes.size() < qint64(e.count) * size)
        return false;
    out.reserve(int(e.count));
    for (quint32 i = 0; i < e.count; ++i) {
        const char *p = bytes.constData() + qint64(i) * size;
        out.append(size == 2 ? quint32(quint16(ParserHelpers::ReadInt16(p, m_be)))
                             : ParserHelpers::ReadUInt32(p, m_be));
    }
    return true;
}

QByteArray TiffReader::Bytes(quint64 offset, qint64 n)
{
    const quint64 pos = FilePos(offset);
    if (n <= 0 || quint64(n) > kReadBudget || !Ensure(pos, n))
        return QByteArray();
    return m_win.Cursor().Copy(m_win.Offset(pos), n);
}

bool TiffReader::U32At(quint64 offset, quint32 &out)
{
    const quint64 pos = FilePos(offset);
    return Ensure(pos, 4) && m_win.Cursor().U32(m_win.Offset(pos), m_be, out);
}

bool TiffReader::ReadPointed(const TiffDirectory &from, quint16 tag, TiffDirectory &to, quint64 skip)
{
    const quint32 at = from.ValueOr(tag);
    // Zero is tested before skip is added, so a missing entry cannot turn into a read at skip;
    // `to` is then left as it was.
    return at != 0 && ReadDirectory(quint64(at) + skip, to);
}

quint32 TiffReader::MakerNoteAt(const TiffDirectory &ifd0)
{
    TiffDirectory exif;
    return ReadPointed(ifd0, TiffTag::ExifIfd, exif) ? exif.ValueOr(TiffTag::MakerNote) : 0;
}

bool TiffReader::U16At(quint64 offset, quint16 &out)
{
    const quint64 pos = FilePos(offset);
    return Ensure(pos, 2) && m_win.Cursor().U16(m_win.Offset(pos), m_be, out);
}
