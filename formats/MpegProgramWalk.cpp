#include "formats/MpegProgramWalk.h"

#include "formats/MarkedTrail.h"
#include "formats/PeekBytes.h"
#include "formats/StartCode.h"

namespace {

using StartCode::Be16;
using StartCode::Prefix;

// Steps of one walk at most; every step moves on by at least 4 bytes.
constexpr quint64 kMaxSteps = quint64(1) << 28;

// Where a walk ended (device byte) and whether a packet or program end that
// makes a stream count as found lay ahead.
struct ProgramEnd
{
    quint64 end = 0;
    bool success = false;
};

struct MpegProgramScan
{
    WalkMemo<ProgramEnd> walks;
};

bool Zero4(const uchar *b, int at)
{
    return (b[at] | b[at + 1] | b[at + 2] | b[at + 3]) == 0;
}

} // namespace

quint64 MpegProgramWalk::Key() const
{
    return m_ctx.DeviceByte(m_pos) << 1 | (m_system ? 1 : 0);
}

void MpegProgramWalk::Succeed()
{
    m_success = true;
    m_event = true;
}

bool MpegProgramWalk::Run(quint64 &size, bool &complete)
{
    MarkedTrail<ProgramEnd> trail(m_ctx.Slot<MpegProgramScan>().walks);
    const quint64 origin = m_ctx.DeviceByte(0);
    complete = false;
    for (quint64 step = 0; step < kMaxSteps; ++step) {
        if (m_ctx.Aborted())
            break;
        if (const ProgramEnd *known = trail.Step(Key())) {
            const ProgramEnd joined = *known;
            m_pos = joined.end > origin ? joined.end - origin : 0;
            m_success = m_success || joined.success;
            trail.Finish({joined.end, true}, joined);
            complete = true;
            break;
        }
        m_event = false;
        const bool goesOn = Step();
        if (m_event)
            trail.Mark();
        if (!goesOn) {
            const quint64 end = m_ctx.DeviceByte(m_pos);
            trail.Finish({end, true}, {end, false});
            complete = true;
            break;
        }
    }
    size = m_pos;
    return m_success;
}

// One step from the current position; false when the walk stops here.
bool MpegProgramWalk::Step()
{
    uchar b[32];
    if (PeekBytes(m_bytes, m_pos, b, sizeof b) == 0)
        return false; // the data ends
    if (StartCode::Is(b, 0, 0xBA)) {
        m_pos += 12; // every pack header is taken as 12 bytes
        return true;
    }
    if (StartCode::Is(b, 20, 0xBA)) {
        m_pos += 32; // 20 bytes in front of a pack are passed over with it
        return true;
    }
    if (StartCode::Is(b, 0, 0xBB)) {
        m_pos += 6 + Be16(b, 4);
        m_system = true;
        return true;
    }
    if (StartCode::Is(b, 0, 0xB9)) {
        m_pos += 4;
        uchar next[24];
        PeekBytes(m_bytes, m_pos, next, sizeof next);
        if (StartCode::Is(next, 0, 0xBA) || StartCode::Is(next, 20, 0xBA))
            return true; // another program stream follows: one file
        Succeed();
        return false;
    }
    if (Prefix(b, 0))
        return Packet(Be16(b, 4));
    if (Prefix(b, 20)) {
        m_pos += 26 + Be16(b, 24);
        if (m_system)
            Succeed();
        return true;
    }
    return false;
}

// A packet at the current position with the given length.
bool MpegProgramWalk::Packet(quint32 length)
{
    const quint64 landing = m_pos + 6 + length;
    uchar l[25];
    if (PeekBytes(m_bytes, landing, l, sizeof l) == sizeof l) {
        if (Zero4(l, 0) && Zero4(l, 20)) {
            m_pos = landing; // zeros behind the packet: the stream ends here
            return false;
        }
        if (!Prefix(l, 0) && !Prefix(l, 20)) {
            Resynchronise(length);
            if (m_system)
                Succeed();
            return true;
        }
    }
    m_pos = landing;
    if (m_system)
        Succeed();
    return true;
}

// The packet's length led into bytes that start nothing: looks through the
// packet (and the 4 bytes behind it) for a video or audio packet, stepping
// over packs and system headers met on the way, and goes on behind it.
void MpegProgramWalk::Resynchronise(quint32 length)
{
    const quint64 start = m_pos + 6;
    if (m_ctx.Aborted()) {
        m_pos = start;
        return;
    }
    static const QByteArray prefix("\0\0\1", 3);
    const quint64 end = start + length + 4;
    quint64 k = start;
    while (k < end) {
        const quint64 j = m_ctx.Find(k, end, prefix);
        if (j == ParserContext::NotFound)
            break;
        uchar b[6];
        PeekBytes(m_bytes, j, b, sizeof b);
        if (b[3] == 0xE0 || b[3] == 0xC0) {
            m_pos = j + 6 + Be16(b, 4);
            return;
        }
        if (b[3] == 0xBA) {
            k = j + 12;
        } else if (b[3] == 0xBB) {
            k = j + 6 + Be16(b, 4);
            m_system = true;
        } else {
            k = j + 1;
        }
    }
    // Nothing found: the packet ends where its length says.
    m_pos = qMax(k, qMin(start + length, m_ctx.BytesLeft()));
}
