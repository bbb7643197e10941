/*
 * Measures how far a TIFF structure reaches by visiting its directories and raising one furthest
 * end as it goes. Run follows the main chain; Directory reads one directory's entries, then its
 * data runs, then its child directories by recursion. They share the furthest end, the set of
 * visited directories and a budget of reads, so one walk object serves one measurement. Doubts met
 * on the way clear Consistent, while End is still reported.
 */
#include "formats/TiffExtent.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"

#include <QSet>

namespace {

// Field reads (entries and array elements) at most per file.
constexpr int kReadBudget = 8192;
constexpr int kMaxDirectories = 256;
constexpr int kMaxSubIfds = 16;

enum Tag : quint16 {
    StripOffsets = 0x0111,
    StripByteCounts = 0x0117,
    TileOffsets = 0x0144,
    TileByteCounts = 0x0145,
    SubIfds = 0x014A,
    JpegOffset = 0x0201,
    JpegLength = 0x0202,
    ExifIfd = 0x8769,
    GpsIfd = 0x8825,
    InteropIfd = 0xA005,
};

struct Field
{
    quint16 tag = 0, type = 0;
    quint32 count = 0;
    quint64 at = 0;      // file position of the value field
    quint64 valueAt = 0; // where the values are: in the entry, or outside it
};

class ExtentWalk
{
public:
    ExtentWalk(const ParserContext &ctx, bool be) : m_ctx(ctx), m_bytes(ctx), m_be(be), m_left(ctx.BytesLeft()) {}

    TiffExtent::Result Run(quint64 ifd0);

private:
    // The budget stays negative once overspent, so each later call fails too and Run can tell from
    // its sign that something was left out.
    bool Spend(int n = 1) { return (m_budget -= n) >= 0; }
    void Reach(quint64 end) { m_end = qMax(m_end, end); }
    // Next-directory link of the directory at `ifd`, or 0.
    quint64 Directory(quint64 ifd, bool chain);
    bool ReadField(quint64 entry, Field &f);
    quint64 Value(const Field &f, quint32 index);
    void Runs(const Field &offsets, const Field &counts);

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    const bool m_be;
    const quint64 m_left;
    int m_budget = kReadBudget;
    quint64 m_end = 0;
    bool m_sorted = true;
    QSet<quint64> m_seen;
};

TiffExtent::Result ExtentWalk::Run(quint64 ifd0)
{
    TiffExtent::Result r;
    quint16 n = 0;
    if (!m_bytes.U16(ifd0, m_be, n))
        return r;
    Reach(8);
    quint64 next = ifd0;
    bool ended = false;
    for (int i = 0; i < kMaxDirectories && next != 0 && !m_ctx.Aborted(); ++i) {
        if (m_seen.contains(next))
            break; // a chain that comes back on itself
        next = Directory(next, true);
        if (next == 0)
            ended = true;
    }
    r.End = m_end;
    r.Consistent = ended && m_sorted && m_budget >= 0 && m_end <= m_left;
    return r;
}

bool ExtentWalk::ReadField(quint64 entry, Field &f)
{
    quint32 value = 0;
    if (!m_bytes.U16(entry, m_be, f.tag) || !m_bytes.U16(entry + 2, m_be, f.type)
        || !m_bytes.U32(entry + 4, m_be, f.count) || !m_bytes.U32(entry + 8, m_be, value))
        return false;
    f.at = entry + 8;
    const quint64 length = ParserHelpers::TiffValueBytes(f.type) * f.count;
    // Values of up to 4 bytes lie in the entry itself: two SHORTs fit, while three take 6 bytes
    // and the field holds their file position instead.
    f.valueAt = length > 4 ? value : f.at;
    if (length > 4)
        Reach(quint64(value) + length);
    if (ParserHelpers::TiffValueBytes(f.type) == 0)
        m_sorted = false; // no writer stores a field of unknown type
    return true;
}

// Element `index` of a SHORT or LONG field.
quint64 ExtentWalk::Value(const Field &f, quint32 index)
{
    if (f.type == 3) {
        quint16 v = 0;
        m_bytes.U16(f.valueAt + 2 * quint64(index), m_be, v);
        return v;
    }
    return m_bytes.U32Or(f.valueAt + 4 * quint64(index), m_be);
}

quint64 ExtentWalk::Directory(quint64 ifd, bool chain)
{
    // Marked before anything is read, so a child that points back here is not entered again.
    m_seen.insert(ifd);
    quint16 n = 0;
    if (!Spend() || !m_bytes.U16(ifd, m_be, n))
        return 0;
    // Entry count, 12 bytes an entry and the next link: ten entries at 8 end at 134.
    Reach(ifd + 2 + 12 * quint64(n) + 4);
    // Offsets and counts are paired only after the loop, since a run needs both; a tag left at 0
    // means the field was absent.
    Field offsets[3], counts[3];
    QList<quint64> children;
    quint16 lastTag = 0;
    for (quint16 i = 0; i < n; ++i) {
        Field f;
        if (!Spend() || !ReadField(ifd + 2 + 12 * quint64(i), f))
            break;
        // A repeated tag counts as disorder too. The first entry is exempt because a GPS directory
        // may begin with tag 0, the starting value of lastTag.
        if (i > 0 && f.tag <= lastTag)
            m_sorted = false;
        lastTag = f.tag;
        switch (f.tag) {
        case StripOffsets: offsets[0] = f; break;
        case StripByteCounts: counts[0] = f; break;
        case TileOffsets: offsets[1] = f; break;
        case TileByteCounts: counts[1] = f; break;
        case JpegOffset: offsets[2] = f; break;
        case JpegLength: counts[2] = f; break;
        case ExifIfd: case GpsIfd: case InteropIfd: children.append(Value(f, 0)); break;
        case SubIfds:
            for (quint32 k = 0; k < f.count && k < quint32(kMaxSubIfds); ++k)
                children.append(Value(f, k));
            break;
        default: break;
        }
    }
    for (int k = 0; k < 3; ++k)
        Runs(offsets[k], counts[k]);
    for (quint64 child : std::as_const(children))
        if (child != 0 && !m_seen.contains(child) && m_seen.size() < kMaxDirectories)
            Directory(child, false);
    // A child's own next link is not followed; only the main chain goes on.
    if (!chain)
        return 0;
    return m_bytes.U32Or(ifd + 2 + 12 * quint64(n), m_be);
}

// The strips (or tiles, or the JPEG stream): the furthest offset + count.
void ExtentWalk::Runs(const Field &offsets, const Field &counts)
{
    // An offset without a count, or the reverse, describes no run.
    const quint32 count = qMin(offsets.count, counts.count);
    if (offsets.tag == 0 || counts.tag == 0 || count == 0)
        return;
    for (quint32 k = 0; k < count; ++k) {
        // Past the budget only the last run is read (runs usually ascend).
        if (!Spend(2)) {
            if (k + 1 < count)
                k = count - 1;
        }
        // Offsets 8 and 5008 with counts 5000 and 3000 reach 8008.
        Reach(Value(offsets, k) + Value(counts, k));
        if (m_budget < -2 * kReadBudget)
            break;
    }
}

} // namespace

TiffExtent::Result TiffExtent::Measure(const ParserContext &ctx, bool bigEndian, quint64 ifd0)
{
    return ExtentWalk(ctx, bigEndian).Run(ifd0);
}
