/*
 * Takes the signature and header length from one window load, then loads again at the chunk behind
 * the header, whose length completes the size.
 */
#include "formats/RaRecogniser.h"

#include "formats/SectorWindow.h"
#include "formats/tagNTDIR.h"

bool RaRecogniser::GetRaFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    SectorWindow w(ctx);
    const quint64 two = 2 * quint64(ctx.sectorSize);
    if (w.Load(0, two) <= 0 || !w.Cursor().Matches(0, ".ra\xFD", 4))
        return false;
    // Version 4 gives the length of what lies in front of the chunk.
    const quint64 header = w.Cursor().Matches(8, ".ra4", 4) ? quint64(w.Cursor().U32Or(12, true)) + 16 : 8;
    if (w.Load(header, two) <= 0)
        return false;
    const qint64 at = w.Offset(header);
    if (!w.Cursor().Matches(at, "RaTC", 4))
        return false;
    // The 8 covers the chunk's tag and length field, which the sum counts apart from the stored
    // length: header 8 and length 100 give 116.
    record->Size = header + w.Cursor().U32Or(at + 4, true) + 8;
    return true;
}
