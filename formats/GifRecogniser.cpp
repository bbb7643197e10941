#include "formats/GifRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/WalkMemo.h"
#include "device/ByteCursor.h"
#include "formats/tagNTDIR.h"

namespace {

// Blocks (extensions and images) walked at most, and the longest GIF taken.
constexpr int kMaxBlocks = 1 << 20;
constexpr quint64 kMaxGifSize = quint64(1) << 30;
constexpr int kMaxDimension = 9999;

// Where a walk ended: the device byte past the trailer (complete) or where
// the walk could go no further.
struct GifEnd
{
    quint64 end = 0;
    bool complete = false;
};

// What the scan keeps across GIF hits: the walks' ends, by the device byte of
// a block start (even keys) or of a sub-block's size byte (odd keys).
struct GifScan
{
    WalkMemo<GifEnd> walks;
};

class GifWalk
{
public:
    GifWalk(const ParserContext &ctx, tagNTDIR *record, QString &info)
        : m_ctx(ctx), m_rec(record), m_info(info), m_bytes(ctx), m_trail(ctx.Slot<GifScan>().walks)
    {
    }

    bool Run(char *skipPastFile);

private:
    bool Byte(quint64 pos, quint8 &out) { return pos < m_limit && m_bytes.U8(pos, out); }
    bool Known(quint64 pos, bool subBlock);
    bool SkipSubBlocks(quint64 &pos);
    bool IsImageDescriptor(quint64 pos);
    void WalkBlocks(quint64 &pos);

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    QString &m_info;
    FileBytes m_bytes;
    WalkTrail<GifEnd> m_trail;
    quint64 m_limit = kMaxGifSize;
    bool m_complete = false;
    bool m_joined = false; // the walk met an earlier one and took its end
    GifEnd m_joinedEnd;
};

// True when an earlier walk passed this place: its end becomes this one's.
bool GifWalk::Known(quint64 pos, bool subBlock)
{
    const quint64 device = m_ctx.DeviceByte(pos);
    const GifEnd *known = m_trail.Step(device << 1 | (subBlock ? 1 : 0));
    if (!known)
        return false;
    m_joined = true;
    m_joinedEnd = *known;
    return true;
}

// Follows a chain of data sub-blocks from the size byte at `pos` to just past
// its zero-length terminator. False when the data ends first (or the walk
// joined an earlier one).
bool GifWalk::SkipSubBlocks(quint64 &pos)
{
    for (;;) {
        quint8 size = 0;
        if (pos >= m_limit || m_ctx.Aborted() || Known(pos, true) || !Byte(pos, size))
            return false;
        pos += 1 + quint64(size);
        if (size == 0)
            return true;
    }
}

// An image separator counts only with a zero byte right before or after it.
bool GifWalk::IsImageDescriptor(quint64 pos)
{
    quint8 before = 1, after = 1;
    Byte(pos + 1, after);
    if (pos > 0)
        Byte(pos - 1, before);
    return before == 0 || after == 0;
}

// Walks extensions and images from `pos` to the trailer; `pos` ends just past
// the trailer, or where the walk could go no further (inside a block whose
// data ran out, the position reached in it).
void GifWalk::WalkBlocks(quint64 &pos)
{
    for (int step = 0; step < kMaxBlocks && !m_ctx.Aborted(); ++step) {
        quint8 b = 0, label = 0;
        if (Known(pos, false) || !Byte(pos, b))
            return;
        if (b == 0x3B) {
            pos += 1;
            m_complete = true;
            return;
        }
        quint64 next = 0;
        if (b == 0x21 && Byte(pos + 1, label)
            && (label == 0xFF || label == 0x01 || label == 0xFE || label == 0xF9)) {
            next = pos + 2;
        } else if (b == 0x2C && IsImageDescriptor(pos)) {
            quint8 packed = 0;
            if (!Byte(pos + 9, packed))
                return;
            next = pos + 11;
            if (packed & 0x80)
                next += quint64(3) << ((packed & 7) + 1);
        } else {
            return;
        }
        const bool complete = SkipSubBlocks(next);
        pos = qMin(next, m_limit);
        if (!complete)
            return;
    }
}

bool GifWalk::Run(char *skipPastFile)
{
    *m_rec = tagNTDIR();
    m_limit = qMin(kMaxGifSize, m_ctx.BytesLeft());
    // The header as far as the device holds it (zeros past its end).
    uchar head[13] = {};
    for (quint64 i = 0; i < sizeof head && m_bytes.U8(i, head[i]); ++i) {
    }
    const ByteCursor c(head, sizeof head);
    if (!c.Matches(0, "GIF89a", 6) && !c.Matches(0, "GIF87a", 6))
        return false;
    const int width = c.I16Or(6, false);
    const int height = c.I16Or(8, false);
    const quint8 packed = c.U8Or(10);
    quint64 pos = 13;
    if (packed & 0x80)
        pos += quint64(3) << ((packed & 7) + 1);
    WalkBlocks(pos);
    const quint64 origin = m_ctx.DeviceByte(0);
    if (m_joined) {
        pos = m_joinedEnd.end > origin ? m_joinedEnd.end - origin : 0;
        m_complete = m_joinedEnd.complete && pos <= m_limit;
    }
    m_trail.Finish(m_joined ? m_joinedEnd : GifEnd{m_ctx.DeviceByte(pos), m_complete});
    pos = qMin(pos, m_limit);
    m_rec->Size = pos;
    m_rec->Preview1Length = quint32(pos);
    m_info.clear();
    if (width >= 1 && width <= kMaxDimension && height >= 1 && height <= kMaxDimension)
        ParserHelpers::AppendDimensionText(m_info, width, height);
    // Only a walk that reached the trailer knows where the file ends.
    if (m_complete && skipPastFile)
        *skipPastFile = 1;
    return true;
}

} // namespace

bool GifRecogniser::GetGifFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    QString scratch;
    GifWalk walk(ctx, record, ctx.infoText ? *ctx.infoText : scratch);
    return walk.Run(skipPastFile);
}
