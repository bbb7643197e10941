#include "formats/IffRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

constexpr quint16 kMaxDimension = 9999;
constexpr int kMaxChunks = 4096;

// Where a chunk walk ended: the device bytes past the last BODY chunk and
// past the last chunk walked (0: none), and whether any chunk was walked.
struct IffEnd
{
    quint64 bodyEnd = 0;
    quint64 walkEnd = 0;
    bool walked = false;
};

struct IffScan
{
    WalkMemo<IffEnd> walks;
};

bool IsKnownChunk(const uchar *id)
{
    static const char *const kIds[] = {"CLUT", "ANNO", "CMAP", "DPPV", "CRNG", "CAMG", "NAME",
                                       "DPI ", "CHAN", "DPPS", "GRAB", "ASDG", "BODY"};
    for (const char *k : kIds)
        if (std::memcmp(id, k, 4) == 0)
            return true;
    return false;
}

// Walks the chunks from file position `pos`.
IffEnd WalkChunks(const ParserContext &ctx, FileBytes &bytes, quint64 pos)
{
    WalkTrail<IffEnd> trail(ctx.Slot<IffScan>().walks);
    IffEnd out;
    for (int i = 0; i < kMaxChunks; ++i) {
        if (ctx.Aborted())
            return IffEnd(); // not remembered: the walk did not end
        if (const IffEnd *known = trail.Step(ctx.DeviceByte(pos))) {
            if (known->walked) {
                out.walkEnd = known->walkEnd;
                out.walked = true;
                if (known->bodyEnd)
                    out.bodyEnd = known->bodyEnd;
            }
            return out;
        }
        uchar id[4];
        quint32 length = 0;
        if (!bytes.Get(pos, id, 4) || !IsKnownChunk(id) || !bytes.U32(pos + 4, true, length))
            break;
        // Chunks are padded to an even length.
        pos += 8 + quint64(length) + (length & 1);
        out.walked = true;
        out.walkEnd = ctx.DeviceByte(pos);
        if (std::memcmp(id, "BODY", 4) == 0)
            out.bodyEnd = out.walkEnd;
    }
    trail.Finish(out);
    return out;
}

} // namespace

bool IffRecogniser::GetIffFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    FileBytes bytes(ctx);
    quint32 formLength = 0, firstLength = 0;
    if (!bytes.Matches(0, "FORM", 4) || !bytes.U32(4, true, formLength) || !bytes.U32(16, true, firstLength))
        return false;
    quint16 width = 0, height = 0;
    bytes.U16(20, true, width);
    bytes.U16(22, true, height);
    const IffEnd end = WalkChunks(ctx, bytes, 20 + quint64(firstLength) + (firstLength & 1));
    if (!end.walked)
        return false;
    const quint64 origin = ctx.DeviceByte(0);
    const quint64 formEnd = quint64(formLength) + 8;
    if (end.bodyEnd > origin) {
        record->Size = end.bodyEnd - origin;
        // Chunks that fill the FORM chunk to its end: the end is certain.
        if (end.walkEnd - origin == formEnd + (formLength & 1) || end.walkEnd - origin == formEnd) {
            record->Size = formEnd;
            if (skipPastFile)
                *skipPastFile = 1;
        }
    }
    if (width >= 1 && width <= kMaxDimension && height >= 1 && height <= kMaxDimension && ctx.infoText)
        ParserHelpers::AppendDimensionText(*ctx.infoText, width, height);
    return true;
}
