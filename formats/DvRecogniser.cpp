#include "formats/DvRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/PeekBytes.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint64 kFrame525 = 120000; // 10 DIF sequences of 150 blocks of 80 bytes
constexpr quint64 kFrame625 = 144000; // 12 DIF sequences

// The length of the frame whose header block starts with `b`, or 0 when it
// is no frame start: 1F 07 00 3F (525 lines, 60 Hz), 1F 07 00 BF (625 lines, 50 Hz), or 1F with
// 00 80 in bytes 2-3 (the system flag in the top bit of byte 3).
quint64 FrameLength(const uchar *b)
{
    if (b[0] != 0x1F || b[2] != 0x00)
        return 0;
    if (b[1] == 0x07 && (b[3] == 0x3F || b[3] == 0xBF))
        return (b[3] & 0x80) ? kFrame625 : kFrame525;
    return b[3] == 0x80 ? kFrame625 : 0;
}

} // namespace

bool DvRecogniser::GetDvFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    FileBytes bytes(ctx);
    quint64 pos = 0;
    bool found = false;
    for (;;) {
        uchar b[4];
        if (PeekBytes(bytes, pos, b, sizeof b) == 0)
            break;
        const quint64 frame = FrameLength(b);
        if (frame == 0)
            break;
        pos += frame;
        found = true;
        if (ctx.Aborted())
            break;
    }
    if (!found)
        return false;
    // A run of frames to the end of the range ends there.
    record->Size = qMin(pos, ctx.BytesLeft());
    if (skipPastFile)
        *skipPastFile = 1;
    return true;
}
