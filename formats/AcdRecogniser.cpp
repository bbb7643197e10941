#include "formats/AcdRecogniser.h"

#include "formats/SectorWindow.h"
#include "results/model/tagNTDIR.h"

namespace {
constexpr quint64 kMaxAcdSize = 20971520;
}

bool AcdRecogniser::GetAcdFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    SectorWindow head(ctx);
    if (head.Load(0, 2 * quint64(ctx.sectorSize)) <= 0)
        return false;
    const WindowCursor &c = head.Cursor();
    static const uchar riff[8] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11};
    if (!c.Matches(0, riff, 8))
        return false;
    record->Size = qMin<quint64>(c.U32Or(16, false), kMaxAcdSize);
    return true;
}
