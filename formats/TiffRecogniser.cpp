#include "formats/TiffRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/SectorWindow.h"
#include "formats/TiffExtent.h"
#include "formats/tagNTDIR.h"

#include <QSet>

namespace {

enum Tag : quint16 {
    ImageWidth = 0x0100,
    ImageLength = 0x0101,
    DocumentName = 0x010D,
    Model = 0x0110,
    StripOffsets = 0x0111,
    StripByteCounts = 0x0117,
    DateTime = 0x0132,
    SubIfds = 0x014A,
    Iptc = 0x83BB,
    ExifIfd = 0x8769,
    DngVersion = 0xC612,
};

constexpr int kMaxDimension = 9999;
// Directories followed through their next-directory links at most.
constexpr int kMaxDirectories = 256;
// The last entry's data is searched for a preview only up to this length.
constexpr quint64 kMaxPreviewSearch = quint64(32) << 20;
// Start markers tried, nearest first, in front of the preview's end marker.
constexpr int kMaxPreviewStarts = 64;

// The fields of the entry being looked at; a field outside the buffer keeps
// what the entry before it left.
struct Entry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    quint32 value = 0;
};

class TiffWalk
{
public:
    TiffWalk(const ParserContext &ctx, tagNTDIR *record, QString &info)
        : m_ctx(ctx), m_rec(record), m_info(info), m_ss(ctx.sectorSize), m_dir(ctx) {}

    bool Run(char *skipPastFile);

private:
    enum class Walk { Decided, RanOff, Failed };
    bool LoadDirectory(quint64 offset);
    bool IsCameraRaw();
    Walk WalkEntries();
    void ReadEntry(qint64 at);
    bool KeepText(quint64 &seenMask, quint16 tag);
    Walk DecideSize(bool &followNext);
    quint64 LastEntryLength() const;
    void SearchPreview(quint64 dataAt, quint64 length);
    void ReachLastStrip();
    void ComposeText();

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    QString &m_info;
    const quint32 m_ss;
    SectorWindow m_dir;
    bool m_be = false;
    quint64 m_ifd0 = 0;
    quint64 m_dirOffset = 0;
    qint64 m_r = 0; // place of the directory in the buffer
    qint64 m_d = 0; // r + 12 n
    quint32 m_exifOffset = 0;
    Entry m_entry;
    int m_width = 0;
    int m_height = 0;
    quint32 m_stripOffsets = 0, m_stripOffsetsCount = 0;
    quint16 m_stripOffsetsType = 0;
    quint32 m_stripByteCounts = 0, m_stripByteCountsCount = 0;
    quint32 m_lastValue = 0;
    QByteArray m_date, m_model;
    quint64 m_seen = 0;
    quint64 m_size = 0;
    bool m_searchPreview = false;
    quint64 m_previewAt = 0, m_previewLength = 0;
};

enum Seen : quint64 { SeenWidth = 1, SeenHeight = 2, SeenName = 4, SeenDate = 8, SeenModel = 16 };

bool TiffWalk::Run(char *skipPastFile)
{
    *m_rec = tagNTDIR();
    if (m_dir.Load(0, 2 * quint64(m_ss)) <= 0)
        return false;
    static const uchar ii[4] = {0x49, 0x49, 0x2A, 0x00};
    static const uchar mm[4] = {0x4D, 0x4D, 0x00, 0x2A};
    const ByteCursor &c = m_dir.Cursor();
    if (c.Matches(0, mm, 4))
        m_be = true;
    else if (!c.Matches(0, ii, 4))
        return false;
    m_ifd0 = c.U32Or(4, m_be);
    if (!LoadDirectory(m_ifd0) || m_ctx.Aborted() || IsCameraRaw())
        return false;
    if (!m_dir.Cursor().Has(m_r, 4))
        return false;
    if (WalkEntries() == Walk::Failed)
        return false;
    if (m_searchPreview)
        SearchPreview(m_previewAt, m_previewLength);
    else
        ReachLastStrip();
    ComposeText();
    if (m_size == 0)
        return false;
    // The file ends where the last of its parts ends, whatever the walk above
    // estimated: a value written behind the last directory belongs to it too.
    const TiffExtent::Result extent = TiffExtent::Measure(m_ctx, m_be, m_ifd0);
    if (extent.End != 0)
        m_size = extent.End;
    if (extent.Consistent && skipPastFile)
        *skipPastFile = 1;
    m_rec->Size = m_size;
    if (m_rec->Preview1Length == 0) {
        // A preview start without its end is no preview: the file is.
        m_rec->Preview1Offset = 0;
        m_rec->Preview1Length = quint32(m_size);
    }
    return m_size != 0;
}

bool TiffWalk::LoadDirectory(quint64 offset)
{
    if (m_dir.Load(offset, 2 * quint64(m_ss)) <= 0)
        return false;
    m_dirOffset = offset;
    m_r = qint64(offset % m_ss);
    const int n = m_dir.Cursor().I16Or(m_r, m_be);
    m_d = m_r + 12 * qint64(n);
    return true;
}

// SubIFDs or DNGVersion in the first directory mark a camera raw file, which
// other recognisers size; an IPTC tag behind SubIFDs clears the mark.
bool TiffWalk::IsCameraRaw()
{
    const ByteCursor &c = m_dir.Cursor();
    if (!c.Has(m_r, 4))
        return false;
    const int n = c.I16Or(m_r, m_be);
    bool raw = false;
    for (int i = 0; i < n; ++i) {
        const qint64 e = m_r + 2 + 12 * qint64(i);
        quint16 tag = 0;
        if (!c.U16(e, m_be, tag))
            break;
        if (tag == SubIfds || tag == DngVersion)
            raw = true;
        else if (tag == Iptc)
            raw = false;
        else if (tag == ExifIfd)
            m_exifOffset = c.U32Or(e + 8, m_be, m_exifOffset);
    }
    return raw;
}

void TiffWalk::ReadEntry(qint64 at)
{
    const ByteCursor &c = m_dir.Cursor();
    c.U16(at, m_be, m_entry.tag);
    c.U16(at + 2, m_be, m_entry.type);
    c.U32(at + 4, m_be, m_entry.count);
    c.U32(at + 8, m_be, m_entry.value);
}

// Walks the entries of the directory in the buffer, and of the directories
// its next links lead to, until StripByteCounts decides the size.
TiffWalk::Walk TiffWalk::WalkEntries()
{
    QSet<quint64> visited{m_dirOffset};
    qint64 at = m_r + 2;
    for (;;) {
        if (at + 2 >= m_dir.Size() || m_ctx.Aborted()) {
            m_size = 0;
            return Walk::RanOff;
        }
        ReadEntry(at);
        const ByteCursor &c = m_dir.Cursor();
        const quint16 tag = m_entry.tag;
        if (tag == ImageWidth && !(m_seen & SeenWidth)) {
            m_width = c.I16Or(at + 8, m_be, m_width);
            m_seen |= SeenWidth;
        } else if (tag == ImageLength && !(m_seen & SeenHeight)) {
            m_height = c.I16Or(at + 8, m_be, m_height);
            m_seen |= SeenHeight;
        } else if (tag == DocumentName || tag == DateTime || tag == Model) {
            if (!KeepText(m_seen, tag))
                return Walk::Failed;
        } else if (tag == StripOffsets) {
            m_stripOffsets = m_entry.value;
            m_stripOffsetsCount = m_entry.count;
            m_stripOffsetsType = m_entry.type;
        } else if (tag == StripByteCounts) {
            m_stripByteCounts = m_entry.value;
            m_stripByteCountsCount = m_entry.count;
            m_lastValue = c.U32Or(m_d - 2, m_be, m_lastValue);
            bool followNext = false;
            const Walk w = DecideSize(followNext);
            if (!followNext)
                return w;
            const quint64 next = c.U32Or(m_d + 2, m_be);
            if (visited.contains(next) || visited.size() >= kMaxDirectories) {
                // A directory chain that comes back on itself ends here.
                m_size = quint64(m_lastValue) + LastEntryLength();
                return Walk::Decided;
            }
            visited.insert(next);
            if (!LoadDirectory(next))
                return Walk::Failed;
            at = m_r + 2;
            continue;
        }
        at += 12;
    }
}

// The first DocumentName, DateTime and Model values are kept. False when the
// value's sectors cannot be read at all.
bool TiffWalk::KeepText(quint64 &seenMask, quint16 tag)
{
    const quint64 bit = tag == DocumentName ? SeenName : tag == DateTime ? SeenDate : SeenModel;
    if (seenMask & bit)
        return true;
    const quint64 length = ParserHelpers::TiffValueBytes(m_entry.type) * m_entry.count;
    SectorWindow value(m_ctx);
    if (value.Load(m_entry.value, 2 * quint64(m_ss)) <= 0)
        return false;
    if (length >= 2 * quint64(m_ss))
        return true;
    const qint64 at = value.Offset(m_entry.value);
    if (!value.Cursor().Has(at, qint64(length)))
        return true;
    const QByteArray bytes = value.Cursor().Copy(at, qint64(length));
    seenMask |= bit;
    if (tag == DateTime) {
        m_date = bytes;
    } else if (tag == Model) {
        m_model = bytes;
    } else if (bytes.startsWith("NEW")) {
        m_info = QString::fromLatin1(ParserHelpers::TextUpToZero(bytes));
        m_info.remove(QStringLiteral(".tiff"));
    }
    return true;
}

// Byte length of the last entry of the directory in the buffer.
quint64 TiffWalk::LastEntryLength() const
{
    const ByteCursor &c = m_dir.Cursor();
    return ParserHelpers::TiffValueBytes(c.U16Or(m_d - 8, m_be)) * c.U32Or(m_d - 6, m_be);
}

TiffWalk::Walk TiffWalk::DecideSize(bool &followNext)
{
    const ByteCursor &c = m_dir.Cursor();
    const quint64 so = m_stripOffsets, sbc = m_stripByteCounts, l = m_lastValue, i = m_ifd0;
    const quint64 d = m_d > 0 ? quint64(m_d) : 0;
    quint32 next = 0;
    const bool haveNext = c.U32(m_d + 2, m_be, next);
    if (haveNext && next == 0) {
        if (l <= sbc || l <= so || l <= i) {
            if (i <= sbc || i <= so)
                m_size = so == 8 ? sbc + 8 + d : sbc + so;
            else
                m_size = i + d + 8;
            return Walk::Decided;
        }
        m_size = l + LastEntryLength();
        if (m_exifOffset > m_size)
            m_size = quint64(m_exifOffset) + 4;
        m_searchPreview = true;
        m_previewAt = l;
        m_previewLength = LastEntryLength();
        return Walk::Decided;
    }
    if (next < i) {
        m_size = l + LastEntryLength();
        return Walk::Decided;
    }
    followNext = true;
    return Walk::Decided;
}

// A JPEG stored last in the file, as the last entry's data, is the preview:
// from the start marker nearest in front of the first end marker to that end
// marker.
void TiffWalk::SearchPreview(quint64 dataAt, quint64 length)
{
    if (length > kMaxPreviewSearch)
        return; // and the strips are not looked at either
    const quint64 eoi = m_ctx.Find(dataAt, dataAt + length, QByteArrayLiteral("\xFF\xD9"));
    if (eoi != ParserContext::NotFound) {
        FileBytes bytes(m_ctx);
        quint64 top = eoi;
        for (int tries = 0; tries < kMaxPreviewStarts; ++tries) {
            const quint64 soi = m_ctx.FindLast(dataAt, top, QByteArrayLiteral("\xFF\xD8\xFF"));
            if (soi == ParserContext::NotFound)
                break;
            quint8 marker = 0;
            if (bytes.U8(soi + 3, marker) && ParserHelpers::IsJpegOpeningMarker(marker)) {
                m_rec->Preview1Offset = soi;
                m_rec->Preview1Length = quint32(eoi - soi + 2);
                break;
            }
            top = soi;
        }
    }
    ReachLastStrip();
}

// With several strips the file reaches at least the end of the last one.
void TiffWalk::ReachLastStrip()
{
    if (m_stripOffsetsCount <= 1 || m_stripByteCountsCount <= 1)
        return;
    const quint64 arrayLength = ParserHelpers::TiffValueBytes(m_stripOffsetsType) * m_stripOffsetsCount;
    if (arrayLength < 4)
        return;
    SectorWindow win(m_ctx);
    const quint64 offsetAt = quint64(m_stripOffsets) + arrayLength - 4;
    if (win.Load(offsetAt, 2 * quint64(m_ss)) <= 0)
        return;
    quint32 lastOffset = 0;
    if (!win.Cursor().U32(win.Offset(offsetAt), m_be, lastOffset))
        return;
    const quint64 countAt = quint64(m_stripByteCounts) + arrayLength - 4;
    if (win.Load(countAt, 2 * quint64(m_ss)) <= 0)
        return;
    quint32 lastCount = 0;
    if (!win.Cursor().U32(win.Offset(countAt), m_be, lastCount))
        return;
    m_size = qMax(m_size, quint64(lastOffset) + lastCount);
}

void TiffWalk::ComposeText()
{
    if (m_seen & SeenDate)
        ParserHelpers::AppendCaptureDateText(m_info, m_rec, m_date);
    if (m_seen & SeenModel)
        m_info += QString::fromLatin1(ParserHelpers::TextUpToZero(m_model));
    if (m_width >= 1 && m_width <= kMaxDimension && m_height >= 1 && m_height <= kMaxDimension)
        ParserHelpers::AppendDimensionText(m_info, m_width, m_height);
}

} // namespace

bool TiffRecogniser::GetTiffFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    QString scratch;
    TiffWalk walk(ctx, record, ctx.infoText ? *ctx.infoText : scratch);
    return walk.Run(skipPastFile);
}
