#include "formats/MpegRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/MpegProgramWalk.h"
#include "formats/PeekBytes.h"
#include "formats/StartCode.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

namespace {

// Where a chain of sequences ended: the device byte past its last sequence
// end code.
struct SequenceEnd
{
    quint64 end = 0;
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
// a sequence header), searched for to the end of the range; 0 when there is
// none. Hits inside a chain an earlier hit followed take its end.
quint64 ElementaryStreamSize(const ParserContext &ctx)
{
    if (ctx.Aborted())
        return 0;
    FileBytes bytes(ctx);
    WalkTrail<SequenceEnd> trail(ctx.Slot<MpegElementaryScan>().chains);
    const quint64 origin = ctx.DeviceByte(0);
    quint64 size = 0;
    quint64 from = 0;
    for (;;) {
        const quint64 j = ctx.Find(from, ctx.BytesLeft(), SequenceEndCode());
        if (ctx.Aborted())
            return size; // not remembered: the search did not end
        if (j == ParserContext::NotFound)
            break;
        size = j + 4;
        if (const SequenceEnd *known = trail.Step(ctx.DeviceByte(j))) {
            size = qMax(size, known->end - qMin(known->end, origin));
            break;
        }
        uchar next[4];
        if (PeekBytes(bytes, size, next, 4) == 4 && StartCode::Is(next, 0, 0xB3)) {
            from = size; // the next sequence follows at once: the same stream
            continue;
        }
        break;
    }
    trail.Finish({ctx.DeviceByte(size)});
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
