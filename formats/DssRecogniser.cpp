#include "formats/DssRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint64 kHeaderBytes = 1536;
constexpr quint64 kBlockBytes = 512;
constexpr quint64 kMark = 3; // the byte of a block that is 0xFF
// The last block looked at starts here (the file is at most 20 MiB).
constexpr quint64 kLastBlock = 20970496;

// What the scan keeps across hits: the ends of the block runs, by the device
// byte of a block.
struct DssScan
{
    WalkMemo<quint64> blocks;
};

bool Marked(FileBytes &bytes, quint64 block)
{
    quint8 b = 0;
    return bytes.U8(block + kMark, b) && b == 0xFF;
}

} // namespace

bool DssRecogniser::GetDssFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record || ctx.Aborted())
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    if (!bytes.Matches(0, "\x02" "dss", 4) || !Marked(bytes, kHeaderBytes))
        return false;
    WalkTrail<quint64> trail(ctx.Slot<DssScan>().blocks);
    const quint64 origin = ctx.DeviceByte(0);
    quint64 block = kHeaderBytes;
    quint64 end = 0; // device byte of the first block that is not marked
    for (;;) {
        if (ctx.Aborted())
            return false;
        if (const quint64 *known = trail.Step(ctx.DeviceByte(block))) {
            end = *known;
            break;
        }
        if (block > kLastBlock || !Marked(bytes, block)) {
            end = ctx.DeviceByte(block);
            break;
        }
        block += kBlockBytes;
    }
    trail.Finish(end);
    record->Size = end > origin ? qMin(end - origin, kLastBlock + kBlockBytes) : block;
    return true;
}
