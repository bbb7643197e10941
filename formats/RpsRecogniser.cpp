#include "formats/RpsRecogniser.h"

#include "formats/SectorWindow.h"
#include "results/model/tagNTDIR.h"

bool RpsRecogniser::GetRpsFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    SectorWindow win(ctx);
    if (win.Load(0, ctx.sectorSize) <= 0)
        return false;
    const WindowCursor &c = win.Cursor();
    quint32 length = 0;
    if (!c.Matches(0, "FORM", 4) || !c.Matches(8, "RPS2", 4) || !c.U32(4, true, length))
        return false;
    record->Size = quint64(length) + 8;
    return true;
}
