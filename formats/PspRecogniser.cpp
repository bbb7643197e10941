#include "formats/PspRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint64 kFirstBlock = 36;
constexpr int kMaxBlocks = 1 << 20;
// Files of major version 3 (and before) have a 14-byte block header with the
// total length at 10; later ones a 10-byte header with the length at 6.
constexpr quint16 kLastOldVersion = 3;

// Where a block walk ended: the device byte past its last block.
struct PspEnd
{
    quint64 end = 0;
};

struct PspScan
{
    // Walks of the old and of the new block header, apart.
    WalkMemo<PspEnd> walks[2];
};

} // namespace

bool PspRecogniser::GetPspFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    FileBytes bytes(ctx);
    quint16 major = 0;
    if (!bytes.Matches(0, "Pain", 4) || !bytes.U16(32, false, major))
        return false;
    const bool old = major <= kLastOldVersion;
    const quint64 headerBytes = old ? 14 : 10;
    const quint64 lengthAt = old ? 10 : 6;
    WalkTrail<PspEnd> trail(ctx.Slot<PspScan>().walks[old ? 0 : 1]);
    PspEnd out;
    quint64 pos = kFirstBlock;
    for (int i = 0; i < kMaxBlocks; ++i) {
        if (ctx.Aborted())
            return false;
        if (const PspEnd *known = trail.Step(ctx.DeviceByte(pos))) {
            if (known->end)
                out = *known;
            break;
        }
        quint32 length = 0;
        if (!bytes.Matches(pos, "~BK\0", 4) || !bytes.U32(pos + lengthAt, false, length))
            break;
        pos += headerBytes + length;
        out.end = ctx.DeviceByte(pos);
    }
    trail.Finish(out);
    const quint64 origin = ctx.DeviceByte(0);
    if (out.end <= origin)
        return false;
    record->Size = out.end - origin;
    record->Preview1Length = quint32(record->Size);
    return true;
}
