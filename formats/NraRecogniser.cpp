#include "formats/NraRecogniser.h"

#include "formats/CountingTrail.h"
#include "formats/FileBytes.h"
#include "device/ByteCursor.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// Chunks are looked at no further than this into the file.
constexpr quint64 kWindowBytes = 2097152;
constexpr quint64 kFirstChunkSearch = 512;
constexpr quint64 kNone = ~quint64(0);

// Where a chunk walk ended: the file's end as the last "GEPM" or "BUST" chunk
// gave it (device byte), and how many such chunks came after the noted
// position.
struct ChunksEnd
{
    quint64 size = kNone;
    quint64 counted = 0;
};

struct NraScan
{
    WalkMemo<ChunksEnd> chunks;
};

// The first place in the first sector where a lead chunk stands (512 when
// none does).
quint64 FirstChunk(FileBytes &bytes)
{
    const QByteArray head = bytes.UpTo(0, kFirstChunkSearch + 3);
    const ByteCursor c(head);
    for (qint64 at = 0; at < qint64(kFirstChunkSearch); ++at)
        if (c.Matches(at, "GULP", 4) || c.Matches(at, "WPMT", 4) || c.Matches(at, "GEPM", 4))
            return quint64(at);
    return kFirstChunkSearch;
}

// One chunk of the walk at `pos`: the place of the next one (0 when the walk
// ends here); `end` is set to the file's end (file position) when the chunk
// is one that ends the file.
quint64 StepChunk(FileBytes &bytes, quint64 pos, quint64 &end)
{
    char id[4];
    quint32 length = 0;
    if (pos + 4 >= kWindowBytes || pos + 8 > kWindowBytes || !bytes.Get(pos, id, 4)
        || !bytes.U32(pos + 4, false, length))
        return 0;
    const auto is = [&id](const char *type) { return std::memcmp(id, type, 4) == 0; };
    if (is("BUST")) {
        end = pos + length;
        return pos + 4 + length;
    }
    if (!is("GULP") && !is("WPMT") && !is("GEPM"))
        return 0;
    const quint64 next = pos + 8 + length;
    if (next > kWindowBytes)
        return 0; // a chunk that leaves the window ends the walk
    if (is("GEPM"))
        end = next;
    return next;
}

} // namespace

bool NraRecogniser::GetNraFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    quint8 first = 0;
    if (!bytes.U8(0, first))
        return false;
    const quint64 origin = ctx.DeviceByte(0);
    CountingTrail<ChunksEnd> trail(ctx.Slot<NraScan>().chunks);
    quint64 pos = FirstChunk(bytes), ends = 0, size = kNone;
    ChunksEnd end;
    for (;;) {
        if (ctx.Aborted())
            return false;
        if (const ChunksEnd *known = trail.Step(ctx.DeviceByte(pos), ends)) {
            end = *known;
            if (end.counted == 0)
                end.size = size;
            end.counted += ends;
            break;
        }
        quint64 fileEnd = kNone;
        const quint64 next = StepChunk(bytes, pos, fileEnd);
        if (fileEnd != kNone) {
            size = ctx.DeviceByte(fileEnd);
            ++ends;
        }
        if (next <= pos) {
            end = ChunksEnd{size, ends};
            break;
        }
        pos = next;
    }
    trail.Finish(end, end.counted);
    if (end.counted == 0 || end.size == kNone || end.size < origin)
        return false;
    record->Size = end.size - origin;
    return true;
}
