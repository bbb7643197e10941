#include "formats/PctRecogniser.h"

#include "formats/HeaderWindow.h"
#include "formats/tagNTDIR.h"

namespace {

// What the picture holds besides the compressed data: the opcodes in front
// of it, the QuickTime header and image description, and the end opcode.
constexpr quint64 kAroundData = 196;

} // namespace

bool PctRecogniser::GetPctFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    HeaderWindow head(ctx);
    if (!head.Open(record))
        return false;
    const ByteCursor &c = head.Cursor();
    quint32 dataLength = 0;
    if (!c.Matches(139, "Vjpeg", 5) || !c.U32(64, true, dataLength))
        return false;
    record->Size = quint64(dataLength) + kAroundData;
    return true;
}
