#include "formats/AmrRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <array>

namespace {

// Frame headers are looked at no further than this into the file.
constexpr quint64 kWindowBytes = 20971520;

// A frame mode: its header byte, where the first frame stands (behind the
// 6-byte AMR or the 9-byte AMR-WB magic) and the size of its frames.
struct Mode
{
    quint8 header;
    quint64 first;
    quint64 frameBytes;
};

// Tried in this order. Frames of 5.9 kbit/s may be followed by 12.2 kbit/s ones.
constexpr Mode kModes[] = {{0x04, 6, 13}, {0x3C, 6, 32}, {0x14, 6, 16}, {0x24, 6, 20},
                           {0x44, 9, 61}, {0x34, 6, 27}, {0x2C, 6, 21}, {0x0C, 6, 14}};
constexpr size_t kModeCount = sizeof kModes / sizeof kModes[0];
constexpr quint8 kMixedHeader = 0x3C;
constexpr quint64 kMixedBytes = 32;
constexpr quint64 kLargestFrame = 61;

// What the scan keeps across hits: the ends of the frame walks of each mode,
// by the device byte of a frame.
struct AmrScan
{
    std::array<WalkMemo<quint64>, kModeCount> frames;
};

// The size of the frame whose header byte is `b` in mode `m`, or 0 when the
// byte is no frame header of the mode.
quint64 FrameBytes(const Mode &m, quint8 b)
{
    if (b == m.header)
        return m.frameBytes;
    return m.header == 0x14 && b == kMixedHeader ? kMixedBytes : 0;
}

} // namespace

bool AmrRecogniser::GetAmrFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record || ctx.Aborted())
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    if (!bytes.Matches(0, "#!AMR", 5))
        return false;
    size_t mode = 0;
    for (; mode < kModeCount; ++mode) {
        quint8 b = 0;
        if (bytes.U8(kModes[mode].first, b) && b == kModes[mode].header)
            break;
    }
    if (mode == kModeCount)
        return false;
    const Mode &m = kModes[mode];
    WalkTrail<quint64> trail(ctx.Slot<AmrScan>().frames[mode]);
    const quint64 origin = ctx.DeviceByte(0);
    quint64 p = m.first;
    quint64 end = 0; // device byte of the first byte that opens no frame
    bool ownLimit = false; // the walk stopped at this file's window, not at the bytes
    for (;;) {
        if (ctx.Aborted())
            return false;
        if (const quint64 *known = trail.Step(ctx.DeviceByte(p))) {
            end = *known;
            break;
        }
        if (p >= kWindowBytes) {
            end = ctx.DeviceByte(p);
            ownLimit = true;
            break;
        }
        quint8 b = 0;
        const quint64 step = bytes.U8(p, b) ? FrameBytes(m, b) : 0;
        if (step == 0) {
            end = ctx.DeviceByte(p);
            break;
        }
        p += step;
    }
    // An end set by this file's own window means nothing to a hit further
    // on, whose window reaches further: only ends the bytes set are kept.
    if (!ownLimit)
        trail.Finish(end);
    // A walk joined from further back may have run on past this file's limit.
    record->Size = end > origin ? qMin(end - origin, kWindowBytes + kLargestFrame) : p;
    return true;
}
