#include "formats/AuRecogniser.h"

#include "formats/SectorWindow.h"
#include "formats/tagNTDIR.h"

namespace {

// A data length of all ones: the writer did not know it (a stream written to
// a pipe). The sound then runs on for at most this many bytes; the scan cuts
// it where the range ends.
constexpr quint32 kUnknownLength = 0xFFFFFFFFu;
constexpr quint64 kMaxUnknownBytes = 20971520;

} // namespace

bool AuRecogniser::GetAuFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record || ctx.Aborted())
        return false;
    *record = tagNTDIR();
    SectorWindow head(ctx);
    if (head.Load(0, ctx.sectorSize) <= 0)
        return false;
    const ByteCursor &c = head.Cursor();
    if (!c.Matches(0, ".snd", 4))
        return false;
    const quint64 dataOffset = c.U32Or(4, true);
    const quint32 dataLength = c.U32Or(8, true);
    // Added in 64 bits: a sum past 4 GiB never wraps to a size smaller than
    // the header.
    record->Size = dataOffset + (dataLength == kUnknownLength ? kMaxUnknownBytes : quint64(dataLength));
    return true;
}
