#include "formats/AviRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/RiffChunks.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint64 kFirstChunk = 12;
constexpr quint32 kMaxChunks = 1u << 16;
constexpr quint32 kMaxDimension = 9999;

// What the scan keeps across AVI hits: the ends of the chunk walks.
struct AviScan
{
    ChainMemo walks;
};

ChainStep StepChunk(FileBytes &bytes, quint64 pos)
{
    ChainStep s;
    RiffChunks::Chunk chunk;
    if (!RiffChunks::Read(bytes, pos, chunk)) {
        s.what = ChainStep::Unreadable;
        return s;
    }
    // A file of this encoder is none the scan keeps.
    if (chunk.IsOneOf({"LIST", "JUNK"}) && bytes.Matches(pos + 20, "PotEncoder", 10)) {
        s.what = ChainStep::Abandon;
        return s;
    }
    if (chunk.IsOneOf({"LIST", "JUNK", "idx1", "DISP", "_PMX", "ULSC", "PrmA", "JUNQ"})) {
        s.what = ChainStep::Pass;
        s.next = chunk.End(pos);
    }
    return s;
}

} // namespace

bool AviRecogniser::GetAviFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    if (!bytes.Matches(0, "RIFF", 4) || !bytes.Matches(8, "AVI ", 4))
        return false;
    // The main header's frame size, when the first list is the header list.
    const quint32 width = bytes.U32Or(64, false);
    const quint32 height = bytes.U32Or(68, false);
    const ChainResult walk = WalkChain(ctx, ctx.Slot<AviScan>().walks, kFirstChunk, kMaxChunks,
                                       [&bytes](quint64 at) { return StepChunk(bytes, at); });
    const bool passed = walk.end > kFirstChunk;
    if (!passed || walk.reason == ChainEnd::Abandoned)
        return passed; // recognised, but no file to keep (size 0)
    const RiffChunks::FileEnd end = RiffChunks::EndOfFile(ctx, bytes, walk.end, walk.reason == ChainEnd::Stopped);
    record->Size = end.size;
    if (width >= 1 && width <= kMaxDimension && height >= 1 && height <= kMaxDimension && ctx.infoText)
        ParserHelpers::AppendDimensionText(*ctx.infoText, int(height), int(width));
    if (end.confirmed && skipPastFile)
        *skipPastFile = 1;
    return true;
}
