#include "formats/SndRecogniser.h"

#include "formats/CountingTrail.h"
#include "formats/FileBytes.h"
#include "formats/tagNTDIR.h"

namespace {

// Entries are looked at no further than this into the file.
constexpr quint64 kWindowBytes = 20971520;
constexpr quint64 kBankHeader = 512;
constexpr quint64 kEntryHeader = 16;

// Where an entry walk ended (device byte) and the steps from the noted
// position on.
struct EntriesEnd
{
    quint64 end = 0;
    quint64 counted = 0;
};

struct SndScan
{
    WalkMemo<EntriesEnd> entries;
};

// One step of the walk from `pos`: past an entry (its header in front of a
// RIFF file), or by the value at `pos` when "data" stands 24 bytes before it.
// 0 when neither applies.
quint64 NextEntry(FileBytes &bytes, quint64 pos)
{
    if (bytes.Matches(pos + kEntryHeader, "RIFF", 4)) {
        quint32 length = 0;
        return bytes.U32(pos + 4, false, length) ? pos + kEntryHeader + length : 0;
    }
    quint32 step = 0;
    if (pos >= 24 && bytes.Matches(pos - 24, "data", 4) && bytes.U32(pos, false, step) && step != 0)
        return pos + step;
    return 0;
}

} // namespace

bool SndRecogniser::GetSndFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    quint8 first = 0;
    if (!bytes.U8(0, first))
        return false;
    quint64 pos = 0, steps = 0;
    if (bytes.Matches(0, "ElecbyteSnd\0", 12)) {
        pos = kBankHeader;
    } else if (bytes.Matches(0, ".snd", 4)) {
        quint32 length = 0;
        if (!bytes.U32(8, true, length))
            return false;
        pos = quint64(length) + 32;
        steps = 1;
    }
    CountingTrail<EntriesEnd> trail(ctx.Slot<SndScan>().entries);
    EntriesEnd end;
    for (;;) {
        if (ctx.Aborted())
            return false;
        if (const EntriesEnd *known = trail.Step(ctx.DeviceByte(pos), steps)) {
            end = *known;
            end.counted += steps;
            break;
        }
        const quint64 next = pos + 12 < kWindowBytes ? NextEntry(bytes, pos) : 0;
        if (next <= pos) {
            end = EntriesEnd{ctx.DeviceByte(pos), steps};
            break;
        }
        pos = next;
        ++steps;
    }
    trail.Finish(end, end.counted);
    const quint64 origin = ctx.DeviceByte(0);
    if (end.counted == 0 || end.end < origin)
        return false;
    record->Size = end.end - origin;
    if (skipPastFile)
        *skipPastFile = 1;
    return true;
}
