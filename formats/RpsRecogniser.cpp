/*
 * Sizes a file whose header has FORM at 0 and RPS2 at 8, widening the length before adding 8 so
 * the sum cannot wrap.
 */
#include "formats/RpsRecogniser.h"

#include "formats/HeaderWindow.h"
#include "formats/tagNTDIR.h"

bool RpsRecogniser::GetRpsFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    HeaderWindow head(ctx);
    if (!head.Open(record, 1))
        return false;
    const ByteCursor &c = head.Cursor();
    quint32 length = 0;
    if (!c.Matches(0, "FORM", 4) || !c.Matches(8, "RPS2", 4) || !c.U32(4, true, length))
        return false;
    record->Size = quint64(length) + 8;
    return true;
}
