#include "formats/AcdRecogniser.h"

#include "formats/SectorWindow.h"
#include "formats/tagNTDIR.h"

bool AcdRecogniser::GetAcdFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    SectorWindow head(ctx);
    if (head.Load(0, 2 * quint64(ctx.sectorSize)) <= 0)
        return false;
    const ByteCursor &c = head.Cursor();
    static const uchar riff[8] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11};
    if (!c.Matches(0, riff, 8))
        return false;
    // The whole 64-bit length of the file: recordings in this layout are the
    // ones too long for a RIFF file. The scan cuts it where the range ends.
    record->Size = quint64(c.U32Or(20, false)) << 32 | c.U32Or(16, false);
    return true;
}
