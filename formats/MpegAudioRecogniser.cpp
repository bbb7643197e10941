#include "formats/MpegAudioRecogniser.h"

#include "formats/CountingTrail.h"
#include "formats/FileBytes.h"
#include "formats/MpegAudioHeader.h"
#include "formats/MpegAudioTags.h"
#include "formats/tagNTDIR.h"

namespace {

// The frame count is a 32-bit byte count: no stream is taken to be longer.
constexpr quint64 kMaxStreamBytes = 0xFFFFFFFFull;
// A stream of this many frames or fewer is taken for a chance match.
constexpr quint64 kMinFrames = 3;

// Where a frame walk from a frame start ended: the device byte past its last
// frame, the frames from the noted start on, and whether a read failed there.
struct FramesEnd
{
    quint64 end = 0;
    quint64 counted = 0;
    bool failed = false;
};

// What the scan keeps across hits: the walks' ends by the device byte of a
// frame start.
struct MpegAudioScan
{
    WalkMemo<FramesEnd> frames;
};

// Walks the frames from the file's start: their end and count, or failed
// when a frame header inside the range could not be read.
FramesEnd WalkFrames(const ParserContext &ctx, FileBytes &bytes)
{
    MpegAudioScan &scan = ctx.Slot<MpegAudioScan>();
    CountingTrail<FramesEnd> trail(scan.frames);
    const quint64 limit = qMin(kMaxStreamBytes, ctx.BytesLeft());
    quint64 pos = 0, frames = 0;
    FramesEnd out;
    for (;;) {
        if (ctx.Aborted())
            return FramesEnd{0, 0, true}; // not remembered: the walk did not end
        if (const FramesEnd *known = trail.Step(ctx.DeviceByte(pos), frames)) {
            out = *known;
            out.counted += frames;
            trail.Finish(out, out.counted);
            return out;
        }
        uchar h[4];
        if (pos + 4 > limit || !bytes.Get(pos, h, 4)) {
            // Cut off by the range or the device: the stream ends here. A
            // header inside the range that cannot be read is a failed read.
            out.failed = pos + 4 <= ctx.BytesLeft() && pos + 4 <= kMaxStreamBytes;
            break;
        }
        const MpegAudioHeader header = MpegAudioHeader::At(h);
        if (!header.IsValid() || header.FrameLength() == 0)
            break;
        ++frames;
        pos += header.FrameLength();
    }
    out.end = ctx.DeviceByte(pos);
    trail.Finish(out, frames);
    out.counted = frames;
    return out;
}

} // namespace

bool MpegAudioRecogniser::GetMpegAudioFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record || ctx.Aborted())
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    const FramesEnd walk = WalkFrames(ctx, bytes);
    const quint64 origin = ctx.DeviceByte(0);
    if (walk.failed || walk.counted < kMinFrames || walk.end < origin || ctx.Aborted())
        return false;
    const quint64 end = walk.end - origin;
    const MpegAudioTags::Result tags = MpegAudioTags::Walk(bytes, end);
    record->Size = end + tags.bytes;
    if (ctx.infoText) {
        *ctx.infoText = tags.hasTitle ? QString::fromLatin1(tags.title) : QString();
        if (!ctx.infoText->isEmpty())
            *ctx.infoText += QLatin1Char('-') + QString::number(ctx.startSector);
    }
    if (skipPastFile)
        *skipPastFile = 1;
    return true;
}
