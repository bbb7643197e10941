#include "formats/PngRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/SectorWindow.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// Positions examined before the image data has shown two chunks in a row.
constexpr quint64 kScanLimit = 10485760;
// No PNG is taken to be longer than its preview length field can say.
constexpr quint64 kMaxPngSize = 0xFFFFFFFFull;
constexpr quint32 kMaxDimension = 9999;
// Chunks followed behind the image data in search of the end chunk.
constexpr int kMaxTrailingChunks = 1024;

bool IsChunkType(const uchar *t)
{
    for (int i = 0; i < 4; ++i) {
        const uchar c = t[i] & ~0x20;
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

class PngWalk
{
public:
    PngWalk(const ParserContext &ctx, tagNTDIR *record, QString &info)
        : m_ctx(ctx), m_rec(record), m_info(info), m_ss(ctx.sectorSize), m_win(ctx) {}

    bool Run();

private:
    enum class Idat { Ended, GoesOn, Failed };
    bool Hold(quint64 pos);
    const uchar *Type(quint64 pos) const { return m_win.Cursor().At(m_win.Offset(pos), 4); }
    quint32 U32(quint64 pos) const { return m_win.Cursor().U32Or(m_win.Offset(pos), true); }
    void TakeText(quint64 pos);
    Idat StepOverImageData(quint64 &pos);
    bool FindEndChunk(quint64 chunk, quint64 &end);
    void ComposeText(quint64 end);

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    QString &m_info;
    const quint32 m_ss;
    SectorWindow m_win;
    quint32 m_width = 0, m_height = 0;
    QByteArray m_source, m_created;
    bool m_haveCreated = false;
};

// Makes the window hold the 4 bytes before `pos` and the 16 from it.
bool PngWalk::Hold(quint64 pos)
{
    const quint64 from = pos >= 4 ? pos - 4 : 0;
    if (m_win.Holds(from, qint64(pos - from) + 16))
        return true;
    return m_win.Load(from, 2 * quint64(m_ss)) > 0;
}

bool PngWalk::Run()
{
    *m_rec = tagNTDIR();
    static const uchar magic[4] = {0x89, 0x50, 0x4E, 0x47};
    if (m_win.Load(0, 2 * quint64(m_ss)) <= 0 || !m_win.Cursor().Matches(0, magic, 4) || m_ctx.Aborted())
        return false;
    quint64 examined = 0;
    bool pairSeen = false;
    for (quint64 pos = 0;;) {
        if (m_ctx.Aborted() || (!pairSeen && examined >= kScanLimit) || pos >= kMaxPngSize)
            return false;
        if (!Hold(pos))
            return false;
        const uchar *t = Type(pos);
        if (std::memcmp(t, "IHDR", 4) == 0) {
            m_width = U32(pos + 4);
            m_height = U32(pos + 8);
        } else if (std::memcmp(t, "tEXt", 4) == 0) {
            TakeText(pos);
        } else if (std::memcmp(t, "IDAT", 4) == 0) {
            const quint64 at = pos;
            switch (StepOverImageData(pos)) {
            case Idat::Failed:
                return false;
            case Idat::Ended:
                if (pos > kMaxPngSize)
                    return false;
                ComposeText(pos);
                return true;
            case Idat::GoesOn:
                pairSeen = true;
                // A chunk of length 0 must not bring the scan back here.
                pos = qMax(pos, at + 1);
                continue;
            }
        }
        ++examined;
        ++pos;
    }
}

// Jumps over an image-data chunk whose type is at `pos`. Another image-data
// chunk right behind it: GoesOn with `pos` moved by the chunk's length (the
// scan meets the next type 12 bytes later). Anything else ends the file:
// `pos` = the end of the end chunk, found by following the chunks behind the
// image data, or else the end a 12-byte end chunk standing there would have.
PngWalk::Idat PngWalk::StepOverImageData(quint64 &pos)
{
    const quint64 next = pos + U32(pos - 4);
    if (m_win.Load(next, 2 * quint64(m_ss)) <= 0)
        return Idat::Failed;
    const qint64 o = m_win.Offset(next);
    // The device ends before the next chunk's type: the file has no end.
    if (o + 16 > m_win.Valid())
        return Idat::Failed;
    if (m_win.Cursor().Matches(o + 12, "IDAT", 4)) {
        pos = next;
        return Idat::GoesOn;
    }
    // Chunks that stand between the image data and the end chunk (texts a
    // writer put last) belong to the file as well.
    quint64 end = 0;
    pos = FindEndChunk(next + 8, end) ? end : next + 20;
    return Idat::Ended;
}

// Follows the chunks from the one whose length field is at `chunk` to the end
// chunk; false when the chain breaks before it.
bool PngWalk::FindEndChunk(quint64 chunk, quint64 &end)
{
    SectorWindow win(m_ctx);
    for (int i = 0; i < kMaxTrailingChunks && chunk < kMaxPngSize && !m_ctx.Aborted(); ++i) {
        if (!win.Holds(chunk, 8) && win.Load(chunk, 2 * quint64(m_ss)) <= 0)
            return false;
        const WindowCursor &c = win.Cursor();
        const qint64 o = win.Offset(chunk);
        const uchar *type = c.At(o + 4, 4);
        if (!type || !IsChunkType(type) || std::memcmp(type, "IDAT", 4) == 0)
            return false;
        if (std::memcmp(type, "IEND", 4) == 0) {
            end = chunk + 12;
            return true;
        }
        chunk += 12 + quint64(c.U32Or(o, true));
    }
    return false;
}

// tEXt chunks named "Source" and "CreationTime" give texts for the name,
// taken only when the whole chunk is in the buffer.
void PngWalk::TakeText(quint64 pos)
{
    const quint32 length = U32(pos - 4);
    const WindowCursor &c = m_win.Cursor();
    const qint64 data = m_win.Offset(pos + 4);
    if (!c.Has(data, qint64(length)))
        return;
    if (length > 7 && c.Matches(data, "Source\0", 7)) {
        m_source = ParserHelpers::TextUpToZero(c.Bytes(data + 7, length - 7));
    } else if (length > 13 && c.Matches(data, "CreationTime\0", 13)) {
        m_created = c.Bytes(data + 13, length - 13);
        m_haveCreated = true;
    }
}

void PngWalk::ComposeText(quint64 end)
{
    m_rec->Size = end;
    m_rec->Preview1Length = quint32(end);
    m_info.clear();
    if (m_haveCreated)
        ParserHelpers::AppendCaptureDateText(m_info, m_rec, m_created);
    m_info += QString::fromLatin1(m_source);
    if (m_width >= 1 && m_width <= kMaxDimension && m_height >= 1 && m_height <= kMaxDimension)
        ParserHelpers::AppendDimensionText(m_info, int(m_width), int(m_height));
}

} // namespace

bool PngRecogniser::GetPngFileSize(const ParserContext &ctx, tagNTDIR *record)
{
    if (!record)
        return false;
    QString scratch;
    PngWalk walk(ctx, record, ctx.infoText ? *ctx.infoText : scratch);
    return walk.Run();
}
