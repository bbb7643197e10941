#include "formats/PngRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// Bytes searched for the first image data.
constexpr quint64 kScanLimit = 10485760;
// No PNG is taken to be longer than its preview length field can say.
constexpr quint64 kMaxPngSize = 0xFFFFFFFFull;
constexpr quint32 kMaxDimension = 9999;
// Chunks followed in front of the image data (for the name) and behind it
// (in search of the end chunk).
constexpr int kMaxLeadingChunks = 256;
constexpr int kMaxTrailingChunks = 1024;
// Texts longer than this are not read for the name.
constexpr quint32 kMaxTextChunk = 65536;

bool IsChunkType(const uchar *t)
{
    for (int i = 0; i < 4; ++i) {
        const uchar c = t[i] & ~0x20;
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

// How the image data of a file ends: the device byte past the end chunk
// (or past where a 12-byte end chunk would stand), or no end at all.
struct PngEnd
{
    enum Kind : quint8 { NoEnd, Guessed, EndChunk } kind = NoEnd;
    quint64 end = 0;
};

// What the scan keeps across PNG hits: the ends of the image-data chains, by
// the device byte of an image-data chunk's type.
struct PngScan
{
    WalkMemo<PngEnd> chains;
};

class PngWalk
{
public:
    PngWalk(const ParserContext &ctx, tagNTDIR *record, QString &info)
        : m_ctx(ctx), m_rec(record), m_info(info), m_bytes(ctx) {}

    bool Run(char *skipPastFile);

private:
    quint32 U32(quint64 pos) { return m_bytes.U32Or(pos, true); }
    quint64 ReadLeadingChunks();
    void TakeText(quint64 type, quint32 length);
    PngEnd FollowImageData(quint64 type);
    PngEnd StepOverImageData(quint64 &type, bool &goesOn);
    bool FindEndChunk(quint64 chunk, quint64 &end);
    void ComposeText(quint64 end);

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    QString &m_info;
    FileBytes m_bytes;
    quint32 m_width = 0, m_height = 0;
    QByteArray m_source, m_created;
    bool m_haveCreated = false;
};

bool PngWalk::Run(char *skipPastFile)
{
    *m_rec = tagNTDIR();
    if (!m_bytes.Matches(0, "\x89PNG", 4) || m_ctx.Aborted())
        return false;
    // The chunks in front of the image data give the name; the first image
    // data is where they lead, or else the first "IDAT" in the file.
    quint64 type = ReadLeadingChunks();
    if (type == ParserContext::NotFound)
        type = m_ctx.Find(0, kScanLimit, QByteArrayLiteral("IDAT"));
    if (type == ParserContext::NotFound || type < 4 || m_ctx.Aborted())
        return false;
    const PngEnd end = FollowImageData(type);
    const quint64 origin = m_ctx.DeviceByte(0);
    if (end.kind == PngEnd::NoEnd || end.end <= origin || end.end - origin > kMaxPngSize)
        return false;
    ComposeText(end.end - origin);
    if (end.kind == PngEnd::EndChunk && skipPastFile)
        *skipPastFile = 1;
    return true;
}

// Follows the chunks from the signature; the type position of the first
// image data they reach, or NotFound when the chain breaks before it.
quint64 PngWalk::ReadLeadingChunks()
{
    quint64 chunk = 8;
    for (int i = 0; i < kMaxLeadingChunks && chunk < kScanLimit; ++i) {
        const uchar *t = m_bytes.At(chunk + 4, 4);
        if (!t || !IsChunkType(t))
            return ParserContext::NotFound;
        const quint32 length = U32(chunk);
        if (std::memcmp(t, "IDAT", 4) == 0)
            return chunk + 4;
        if (std::memcmp(t, "IHDR", 4) == 0) {
            m_width = U32(chunk + 8);
            m_height = U32(chunk + 12);
        } else if (std::memcmp(t, "tEXt", 4) == 0) {
            TakeText(chunk + 4, length);
        }
        chunk += 12 + quint64(length);
    }
    return ParserContext::NotFound;
}

// The image-data chunks from the one whose type is at `type`, one after the
// other, to where the file ends. A chain that an earlier hit followed is not
// followed again.
PngEnd PngWalk::FollowImageData(quint64 type)
{
    WalkTrail<PngEnd> trail(m_ctx.Slot<PngScan>().chains);
    PngEnd end;
    for (;;) {
        if (m_ctx.Aborted())
            return PngEnd(); // not remembered: the walk did not end
        if (const PngEnd *known = trail.Step(m_ctx.DeviceByte(type))) {
            end = *known;
            break;
        }
        bool goesOn = false;
        end = StepOverImageData(type, goesOn);
        if (!goesOn)
            break;
    }
    trail.Finish(end);
    return end;
}

// Jumps over the image-data chunk whose type is at `type`. Another one right
// behind it: goesOn, with `type` moved to it. Anything else ends the file:
// at the end of the end chunk, found by following the chunks behind the
// image data, or else where a 12-byte end chunk standing there would end.
PngEnd PngWalk::StepOverImageData(quint64 &type, bool &goesOn)
{
    PngEnd end;
    const quint64 next = type + U32(type - 4);
    // The device ends before the next chunk's type: the file has no end.
    if (next > kMaxPngSize || !m_bytes.At(next, 16))
        return end;
    if (m_bytes.Matches(next + 12, "IDAT", 4)) {
        type = next + 12;
        goesOn = true;
        return end;
    }
    // Chunks that stand between the image data and the end chunk (texts a
    // writer put last) belong to the file as well.
    quint64 at = 0;
    const bool found = FindEndChunk(next + 8, at);
    end.kind = found ? PngEnd::EndChunk : PngEnd::Guessed;
    end.end = m_ctx.DeviceByte(found ? at : next + 20);
    return end;
}

// Follows the chunks from the one whose length field is at `chunk` to the end
// chunk; false when the chain breaks before it.
bool PngWalk::FindEndChunk(quint64 chunk, quint64 &end)
{
    for (int i = 0; i < kMaxTrailingChunks && chunk < kMaxPngSize && !m_ctx.Aborted(); ++i) {
        const uchar *type = m_bytes.At(chunk + 4, 4);
        if (!type || !m_bytes.At(chunk, 4) || !IsChunkType(type) || std::memcmp(type, "IDAT", 4) == 0)
            return false;
        if (std::memcmp(type, "IEND", 4) == 0) {
            end = chunk + 12;
            return true;
        }
        chunk += 12 + quint64(U32(chunk));
    }
    return false;
}

// tEXt chunks named "Source" and "CreationTime" give texts for the name.
void PngWalk::TakeText(quint64 type, quint32 length)
{
    if (length > kMaxTextChunk)
        return;
    const QByteArray data = m_bytes.Bytes(type + 4, length);
    if (data.size() != qsizetype(length))
        return;
    if (length > 7 && data.startsWith(QByteArray("Source\0", 7))) {
        m_source = ParserHelpers::TextUpToZero(data.mid(7));
    } else if (length > 13 && data.startsWith(QByteArray("CreationTime\0", 13))) {
        m_created = data.mid(13);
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

bool PngRecogniser::GetPngFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    QString scratch;
    PngWalk walk(ctx, record, ctx.infoText ? *ctx.infoText : scratch);
    return walk.Run(skipPastFile);
}
