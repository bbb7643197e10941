#include "formats/GifRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/SectorWindow.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint64 kWindowBytes = 65536;
// Blocks (extensions and images) walked at most, and the longest GIF taken.
constexpr int kMaxBlocks = 1 << 20;
constexpr quint64 kMaxGifSize = quint64(1) << 30;
constexpr int kMaxDimension = 9999;

class GifWalk
{
public:
    GifWalk(const ParserContext &ctx, tagNTDIR *record, QString &info)
        : m_ctx(ctx), m_rec(record), m_info(info), m_win(ctx) {}

    bool Run();

private:
    bool Byte(quint64 pos, quint8 &out);
    bool SkipSubBlocks(quint64 &pos);
    bool IsImageDescriptor(quint64 pos);
    void WalkBlocks(quint64 &pos);

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    QString &m_info;
    SectorWindow m_win;
};

// The byte at file position `pos`; false when the device has no more.
bool GifWalk::Byte(quint64 pos, quint8 &out)
{
    if (!m_win.Holds(pos, 1) || m_win.Offset(pos) >= m_win.Valid()) {
        if (m_win.Load(pos, kWindowBytes) <= 0 || m_win.Offset(pos) >= m_win.Valid())
            return false;
    }
    return m_win.Cursor().U8(m_win.Offset(pos), out);
}

// Follows a chain of data sub-blocks from the size byte at `pos` to just past
// its zero-length terminator. False when the data ends first.
bool GifWalk::SkipSubBlocks(quint64 &pos)
{
    for (;;) {
        quint8 size = 0;
        if (pos >= kMaxGifSize || m_ctx.Aborted() || !Byte(pos, size))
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
        if (!Byte(pos, b))
            return;
        if (b == 0x3B) {
            pos += 1;
            return;
        }
        if (b == 0x21 && Byte(pos + 1, label)
            && (label == 0xFF || label == 0x01 || label == 0xFE || label == 0xF9)) {
            quint64 next = pos + 2;
            const bool complete = SkipSubBlocks(next);
            pos = qMin(next, kMaxGifSize);
            if (!complete)
                return;
        } else if (b == 0x2C && IsImageDescriptor(pos)) {
            quint8 packed = 0;
            if (!Byte(pos + 9, packed))
                return;
            quint64 next = pos + 11;
            if (packed & 0x80)
                next += quint64(3) << ((packed & 7) + 1);
            const bool complete = SkipSubBlocks(next);
            pos = qMin(next, kMaxGifSize);
            if (!complete)
                return;
        } else {
            return;
        }
    }
}

bool GifWalk::Run()
{
    *m_rec = tagNTDIR();
    if (m_win.Load(0, 3 * quint64(m_win.SectorSize())) <= 0)
        return false;
    const WindowCursor &c = m_win.Cursor();
    if (!c.Matches(0, "GIF89a", 6) && !c.Matches(0, "GIF87a", 6))
        return false;
    const int width = c.I16Or(6, false);
    const int height = c.I16Or(8, false);
    const quint8 packed = c.U8Or(10);
    quint64 pos = 13;
    if (packed & 0x80)
        pos += quint64(3) << ((packed & 7) + 1);
    WalkBlocks(pos);
    m_rec->Size = pos;
    m_rec->Preview1Length = quint32(pos);
    m_info.clear();
    if (width >= 1 && width <= kMaxDimension && height >= 1 && height <= kMaxDimension)
        ParserHelpers::AppendDimensionText(m_info, width, height);
    return true;
}

} // namespace

bool GifRecogniser::GetGifFileSize(const ParserContext &ctx, tagNTDIR *record)
{
    if (!record)
        return false;
    QString scratch;
    GifWalk walk(ctx, record, ctx.infoText ? *ctx.infoText : scratch);
    return walk.Run();
}
