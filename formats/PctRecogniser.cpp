#include "formats/PctRecogniser.h"

#include "formats/SectorWindow.h"
#include "results/model/tagNTDIR.h"

namespace {

// What the picture holds besides the compressed data: the opcodes in front
// of it, the QuickTime header and image description, and the end opcode.
constexpr quint64 kAroundData = 196;

} // namespace

bool PctRecogniser::GetPctFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    SectorWindow win(ctx);
    if (win.Load(0, 2 * quint64(ctx.sectorSize)) <= 0)
        return false;
    const WindowCursor &c = win.Cursor();
    quint32 dataLength = 0;
    if (!c.Matches(139, "Vjpeg", 5) || !c.U32(64, true, dataLength))
        return false;
    record->Size = quint64(dataLength) + kAroundData;
    return true;
}
