#include "formats/DivxRecogniser.h"

#include "formats/RiffChunks.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint64 kFirstChunk = 12;
// The codec of the first stream header, in a file laid out as AVI writers do.
constexpr quint64 kFirstCodec = 112;
constexpr quint32 kMaxChunks = 1u << 16;

// What the scan keeps across DivX hits: the ends of the chunk walks.
struct DivxScan
{
    ChainMemo walks;
};

ChainStep StepChunk(FileBytes &bytes, quint64 pos)
{
    ChainStep s;
    RiffChunks::Chunk chunk;
    if (!RiffChunks::Read(bytes, pos, chunk)) {
        s.what = ChainStep::Unreadable;
    } else if (chunk.IsOneOf({"LIST", "JUNK", "MTDA"})) {
        s.what = ChainStep::Pass;
        s.next = chunk.End(pos);
    } else if (chunk.Is("idx1")) {
        s.what = ChainStep::PassLast; // the index ends the file
        s.next = chunk.End(pos);
    }
    return s;
}

} // namespace

bool DivxRecogniser::GetDivxFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    if (!bytes.Matches(0, "RIFF", 4))
        return false;
    // Upper-case "XVID" is not among them: such files are plain AVI.
    if (!bytes.Matches(kFirstCodec, "DIVX", 4) && !bytes.Matches(kFirstCodec, "divx", 4)
        && !bytes.Matches(kFirstCodec, "xvid", 4))
        return false;
    if (ctx.Aborted())
        return false;
    const ChainResult walk = WalkChain(ctx, ctx.Slot<DivxScan>().walks, kFirstChunk, kMaxChunks,
                                       [&bytes](quint64 at) { return StepChunk(bytes, at); });
    if (walk.end <= kFirstChunk)
        return false;
    const bool ended = walk.reason == ChainEnd::Stopped || walk.reason == ChainEnd::Last;
    const RiffChunks::FileEnd end = RiffChunks::EndOfFile(ctx, bytes, walk.end, ended);
    record->Size = end.size;
    if (end.confirmed && skipPastFile)
        *skipPastFile = 1;
    return true;
}
