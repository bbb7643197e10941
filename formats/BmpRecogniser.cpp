#include "formats/BmpRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/SectorWindow.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint64 kMaxBmpSize = 52428800;
constexpr quint32 kMaxDimension = 9999;

// Bytes of `width` x `height` pixels of `bits` each, in 64 bits, at most one
// more than the size limit (so a huge header cannot wrap to a small size).
quint64 PixelBytes(quint64 width, quint64 height, quint64 bits)
{
    if (width == 0 || height == 0 || bits == 0)
        return 0;
    const quint64 limitBits = (kMaxBmpSize + 1) * 8;
    if (width > limitBits / height)
        return kMaxBmpSize + 1;
    const quint64 pixels = width * height;
    if (pixels > limitBits / bits)
        return kMaxBmpSize + 1;
    return pixels * bits / 8;
}

// A bottom-up bitmap stores a positive height, a top-down one a negative one.
quint64 Magnitude(qint64 v)
{
    return quint64(v < 0 ? -v : v);
}

} // namespace

bool BmpRecogniser::GetBmpFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    SectorWindow win(ctx);
    if (win.Load(0, ctx.sectorSize) <= 0)
        return false;
    const ByteCursor &c = win.Cursor();
    if (c.U32Or(6, false, 1) != 0)
        return false;
    const quint32 header = c.U32Or(14, false);
    const quint32 imageBytes = c.U32Or(34, false);
    const quint64 dataOffset = c.U32Or(10, false);
    const quint64 fileSize = c.U32Or(2, false);
    quint32 width = 0, height = 0;
    quint64 size = 0;
    quint64 fromFields = 0; // the size the fields other than the file size give
    if (header == 12) {
        const int w = c.I16Or(18, false), h = c.I16Or(20, false), bits = c.I16Or(24, false);
        width = quint32(w);
        height = quint32(h);
        fromFields = dataOffset + PixelBytes(Magnitude(w), Magnitude(h), Magnitude(bits));
        size = qMax(fromFields, fileSize);
    } else if (imageBytes != 0) {
        size = fromFields = dataOffset + imageBytes;
        width = c.U32Or(18, false);
        height = c.U32Or(22, false);
    } else {
        width = c.U32Or(18, false);
        const bool info = header >= 40;
        height = c.U32Or(info ? 22 : 20, false);
        const int bits = c.I16Or(info ? 28 : 24, false);
        fromFields = dataOffset + PixelBytes(width, Magnitude(qint32(height)), Magnitude(bits));
        size = qMax(fromFields, fileSize);
    }
    // A version 5 header may embed its colour profile behind the pixels: the
    // file reaches the end of that too.
    constexpr quint32 kV5Header = 124, kEmbedded = 0x4D424544; // 'MBED'
    if (header >= kV5Header && c.U32Or(14 + 56, false) == kEmbedded) {
        const quint64 profileEnd = 14 + quint64(c.U32Or(14 + 112, false)) + c.U32Or(14 + 116, false);
        if (profileEnd > size) {
            size = profileEnd;
            fromFields = qMax(fromFields, profileEnd);
        }
    }
    if (size > kMaxBmpSize)
        return false;
    record->Size = size;
    record->Preview1Length = quint32(size);
    // Two fields that agree are an end the scan may step over; one alone is not.
    if (skipPastFile && size != 0 && fileSize == fromFields)
        *skipPastFile = 1;
    if (width >= 1 && width <= kMaxDimension && height >= 1 && height <= kMaxDimension && ctx.infoText) {
        ctx.infoText->clear();
        ParserHelpers::AppendDimensionText(*ctx.infoText, int(width), int(height));
    }
    return true;
}
