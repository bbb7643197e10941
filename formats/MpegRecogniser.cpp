#include "formats/MpegRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/MpegProgramWalk.h"
#include "formats/PeekBytes.h"
#include "formats/StartCode.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// The last index of the 20 MiB in which an elementary stream's end is looked for.
constexpr quint64 kLastIndex = 0x13FFFFF;

// Where a chain of sequences ended: the device byte past its last sequence
// end code, the device byte of the window limit the walk had, and whether
// the chain ended on its own (not at that limit).
struct SequenceEnd
{
    quint64 end = 0;
    quint64 limit = 0;
    bool natural = false;
};

struct MpegElementaryScan
{
    WalkMemo<SequenceEnd> chains;
};

const QByteArray &SequenceEndCode()
{
    static const QByteArray code("\0\0\1\xB7", 4);
    return code;
}

// The size of an elementary stream: just past the last sequence end code of
// a chain of sequences joined end to start (a sequence end code right before
// a sequence header), within the first 20 MiB; 0 when none lies there.
quint64 ElementaryStreamSize(const ParserContext &ctx)
{
    if (ctx.Aborted())
        return 0;
    FileBytes bytes(ctx);
    WalkTrail<SequenceEnd> trail(ctx.Slot<MpegElementaryScan>().chains);
    const quint64 origin = ctx.DeviceByte(0);
    const quint64 limit = ctx.DeviceByte(kLastIndex);
    quint64 size = 0;
    quint64 from = 0;
    bool natural = false;
    for (;;) {
        const quint64 j = ctx.Find(from, kLastIndex - 3, SequenceEndCode());
        if (j == ParserContext::NotFound) {
            // No further end code: the chain ends here for every later
            // window too when the data ends inside this one.
            natural = ctx.BytesLeft() <= kLastIndex - 3;
            break;
        }
        size = j + 4;
        // A chain an earlier hit followed from here: its end, or where its
        // window stopped it.
        const SequenceEnd *known = trail.Step(ctx.DeviceByte(j));
        if (known && known->limit <= limit && known->end > origin) {
            size = known->end - origin;
            if (known->natural) {
                natural = true;
                break;
            }
        }
        uchar next[4];
        if (size + 4 <= kLastIndex && PeekBytes(bytes, size, next, 4) == 4 && StartCode::Is(next, 0, 0xB3)) {
            from = size; // the next sequence follows at once: the same stream
            continue;
        }
        natural = size + 4 <= kLastIndex;
        break;
    }
    if (!ctx.Aborted())
        trail.Finish({ctx.DeviceByte(size), limit, natural});
    return size;
}

} // namespace

bool MpegRecogniser::GetMpegFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    FileBytes bytes(ctx);
    uchar head[80];
    if (PeekBytes(bytes, 0, head, sizeof head) == 0)
        return false;
    if (StartCode::Is(head, 0, 0xBA)) {
        quint64 size = 0;
        bool complete = false;
        MpegProgramWalk walk(ctx);
        if (!walk.Run(size, complete))
            return false;
        record->Size = size;
        if (complete && skipPastFile && size <= ctx.BytesLeft())
            *skipPastFile = 1;
        return true;
    }
    if (StartCode::Is(head, 0, 0xB3)
        && (StartCode::Is(head, 12, 0xB8) || StartCode::Is(head, 12, 0xB2) || StartCode::Is(head, 76, 0xB2))) {
        record->Size = ElementaryStreamSize(ctx);
        return true;
    }
    return false;
}
