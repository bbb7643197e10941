#include "formats/InddRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint64 kPageBytes = 4096;
constexpr quint64 kFrameBytes = 32;
constexpr int kMaxObjects = 1 << 16;
// Master pages hold 64-bit sequence numbers and the 32-bit page count.
constexpr quint64 kSequenceAt = 264, kPagesAt = 280;

const char kMasterGuid[] = "\x06\x06\xED\xF5\xD8\x1D\x46\xE5\xBD\x31\xEF\xE7\xFE\x74\xB7\x1D";
const char kObjectHeaderGuid[] = "\xDE\x39\x39\x79\x51\x88\x4B\x6C\x8E\x63\xEE\xF8\xAE\xE0\xDD\x38";
const char kObjectTrailerGuid[] = "\xFD\xCE\xDB\x70\xF7\x86\x4B\x4F\xA4\xD3\xC7\x28\xB3\x41\x71\x06";

// Where a chain of objects ended: the device byte past its last trailer
// (0 when the chain holds no complete object).
struct InddEnd
{
    quint64 end = 0;
};

struct InddScan
{
    WalkMemo<InddEnd> objects;
};

// The device byte past the last complete object of the chain at `pos`.
InddEnd WalkObjects(const ParserContext &ctx, FileBytes &bytes, quint64 pos)
{
    WalkTrail<InddEnd> trail(ctx.Slot<InddScan>().objects);
    InddEnd out;
    for (int i = 0; i < kMaxObjects; ++i) {
        if (ctx.Aborted())
            return InddEnd(); // not remembered: the walk did not end
        if (const InddEnd *known = trail.Step(ctx.DeviceByte(pos))) {
            if (known->end)
                out = *known;
            return out;
        }
        quint32 length = 0;
        if (!bytes.Matches(pos, kObjectHeaderGuid, 16) || !bytes.U32(pos + 24, false, length))
            break;
        const quint64 trailer = pos + kFrameBytes + length;
        if (!bytes.Matches(trailer, kObjectTrailerGuid, 16))
            break;
        pos = trailer + kFrameBytes;
        out.end = ctx.DeviceByte(pos);
    }
    trail.Finish(out);
    return out;
}

} // namespace

bool InddRecogniser::GetInddFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    FileBytes bytes(ctx);
    if (!bytes.Matches(0, kMasterGuid, 16) || !bytes.Matches(16, "DOCUMENT", 8))
        return false;
    // The master page with the higher sequence number is the current one;
    // its fields are little-endian whatever the document's byte order.
    quint64 current = 0;
    quint32 seq[2][2] = {};
    const bool second = bytes.Matches(kPageBytes, kMasterGuid, 16)
        && bytes.U32(kPageBytes + kSequenceAt, false, seq[1][0])
        && bytes.U32(kPageBytes + kSequenceAt + 4, false, seq[1][1]);
    if (!bytes.U32(kSequenceAt, false, seq[0][0]) || !bytes.U32(kSequenceAt + 4, false, seq[0][1]))
        return false;
    const auto sequence = [&](int k) { return quint64(seq[k][1]) << 32 | seq[k][0]; };
    if (second && sequence(1) > sequence(0))
        current = kPageBytes;
    quint32 pages = 0;
    if (!bytes.U32(current + kPagesAt, false, pages) || pages < 2)
        return false;
    const InddEnd end = WalkObjects(ctx, bytes, quint64(pages) * kPageBytes);
    const quint64 origin = ctx.DeviceByte(0);
    if (end.end <= origin)
        return false;
    const quint64 objectsEnd = end.end - origin;
    record->Size = (objectsEnd + kPageBytes - 1) / kPageBytes * kPageBytes;
    if (skipPastFile)
        *skipPastFile = 1;
    return true;
}
