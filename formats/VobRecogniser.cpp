#include "formats/VobRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/MarkedTrail.h"
#include "formats/PeekBytes.h"
#include "formats/StartCode.h"
#include "formats/tagNTDIR.h"

namespace {

using StartCode::Prefix;

// Steps of one walk at most; every step moves on by at least 4 bytes.
constexpr quint64 kMaxSteps = quint64(1) << 28;

// Where a walk ended (device byte) and whether a packet lay ahead.
struct VobEnd
{
    quint64 end = 0;
    bool packet = false;
};

struct VobScan
{
    WalkMemo<VobEnd> walks;
};

// Bytes of the MPEG-2 pack header at `b`: 14 and its stuffing.
quint64 PackLength(const uchar *b)
{
    return 14 + ((b[4] & 0xC0) == 0x40 ? (b[13] & 7) : 0);
}

class VobWalk
{
public:
    explicit VobWalk(const ParserContext &ctx) : m_ctx(ctx), m_bytes(ctx) {}

    // True when a packet lies on the chain; `size` holds the walked length.
    bool Run(quint64 &size, bool &complete);

private:
    enum class Next { Go, Stop, Packet };
    Next Step();

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    quint64 m_pos = 0;
};

bool VobWalk::Run(quint64 &size, bool &complete)
{
    uchar head[14];
    if (PeekBytes(m_bytes, 0, head, sizeof head) == 0 || !StartCode::Is(head, 0, 0xBA))
        return false;
    m_pos = PackLength(head);
    bool packet = false;
    complete = false;
    MarkedTrail<VobEnd> trail(m_ctx.Slot<VobScan>().walks);
    const quint64 origin = m_ctx.DeviceByte(0);
    for (quint64 step = 0; step < kMaxSteps && !m_ctx.Aborted(); ++step) {
        if (const VobEnd *known = trail.Step(m_ctx.DeviceByte(m_pos))) {
            const VobEnd joined = *known;
            m_pos = joined.end > origin ? joined.end - origin : 0;
            packet = packet || joined.packet;
            trail.Finish({joined.end, true}, joined);
            complete = true;
            break;
        }
        const Next next = Step();
        if (next == Next::Packet) {
            packet = true;
            trail.Mark();
        } else if (next == Next::Stop) {
            const quint64 end = m_ctx.DeviceByte(m_pos);
            trail.Finish({end, true}, {end, false});
            complete = true;
            break;
        }
    }
    size = m_pos;
    return packet;
}

VobWalk::Next VobWalk::Step()
{
    uchar b[14];
    if (PeekBytes(m_bytes, m_pos, b, sizeof b) == 0 || !Prefix(b))
        return Next::Stop;
    if (b[3] == 0xBA) {
        m_pos += PackLength(b);
        return Next::Go;
    }
    if (b[3] == 0xB9) {
        // A program end carries no length: the stream ends behind it unless
        // another pack follows.
        m_pos += 4;
        uchar n[4];
        PeekBytes(m_bytes, m_pos, n, sizeof n);
        return StartCode::Is(n, 0, 0xBA) ? Next::Go : Next::Stop;
    }
    m_pos += 6 + StartCode::Be16(b, 4);
    return Next::Packet;
}

} // namespace

bool VobRecogniser::GetVobFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    quint64 size = 0;
    bool complete = false;
    VobWalk walk(ctx);
    if (!walk.Run(size, complete))
        return false;
    record->Size = size;
    if (skipPastFile && (complete || ctx.Aborted()) && size <= ctx.BytesLeft())
        *skipPastFile = 1;
    return true;
}
