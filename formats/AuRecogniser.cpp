#include "formats/AuRecogniser.h"

#include "formats/SectorWindow.h"
#include "results/model/tagNTDIR.h"

bool AuRecogniser::GetAuFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record || ctx.Aborted())
        return false;
    *record = tagNTDIR();
    SectorWindow head(ctx);
    if (head.Load(0, ctx.sectorSize) <= 0)
        return false;
    const WindowCursor &c = head.Cursor();
    if (!c.Matches(0, ".snd", 4))
        return false;
    // The sum wraps as the header's 32-bit fields do.
    record->Size = quint32(c.U32Or(4, true) + c.U32Or(8, true));
    return true;
}
