#include "formats/AcdRecogniser.h"

#include "formats/SectorWindow.h"
#include "formats/tagNTDIR.h"

#include <vector>

namespace {

// How many of the first `length` bytes of the file the device holds, found
// sector by sector where no range tells: the last sector of the length when
// it reads, else the device's end by halving (a sector that fails to read
// is there; one that reads nothing lies past the end).
quint64 HeldBytes(const ParserContext &ctx, quint64 length)
{
    const quint64 ss = ctx.sectorSize;
    if (!ctx.readSectors || ss == 0 || length == 0)
        return length;
    std::vector<uchar> sector(ss);
    const auto readAt = [&](quint64 k) {
        return k > ~quint64(0) - ctx.startSector ? 0 : ctx.readSectors(ctx.startSector + k, sector.data(), quint32(ss));
    };
    quint64 lo = 0;                           // a sector that is there (the header's)
    quint64 hi = (length - 1) / ss;           // the length's last sector
    if (readAt(hi) != 0)
        return length;
    while (hi - lo > 1 && !ctx.Aborted()) {   // lo is there, hi is not
        const quint64 mid = lo + (hi - lo) / 2;
        (readAt(mid) != 0 ? lo : hi) = mid;
    }
    const int last = readAt(lo);
    return lo * ss + (last < 0 ? ss : quint64(last));
}

} // namespace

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
    // ones too long for a RIFF file. It ends where the range does, or, with
    // no range given, where the device does.
    const quint64 length = quint64(c.U32Or(20, false)) << 32 | c.U32Or(16, false);
    record->Size = ctx.bytesLeft == ParserContext::Unbounded ? HeldBytes(ctx, length) : qMin(length, ctx.BytesLeft());
    return true;
}
