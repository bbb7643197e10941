#include "formats/SviRecogniser.h"

#include "formats/RiffChunks.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// The fixed header of the RIFF form, in front of the first walked chunk.
constexpr quint64 kRiffHeader = 148;
// Bytes stepped over at a run of FF filler.
constexpr quint64 kFillerStep = 64;
constexpr quint32 kMaxChunks = 1u << 16;
// The container's offsets are followed inside its first 20 MiB only.
constexpr quint64 kContainerWindow = 20971520;
// Turns of the container's entry walk at most.
constexpr int kMaxTurns = 1024;
constexpr int kChunk = 0;

// What the scan keeps across SVI hits: the ends of the chunk walks.
struct SviScan
{
    ChainMemo walks;
};

ChainStep StepChunk(FileBytes &bytes, quint64 pos)
{
    ChainStep s;
    RiffChunks::Chunk chunk;
    if (!RiffChunks::Read(bytes, pos, chunk)) {
        // Four bytes of filler may still be there.
        if (bytes.Matches(pos, "\xFF\xFF\xFF\xFF", 4)) {
            s.what = ChainStep::Pass;
            s.next = pos + kFillerStep;
        } else {
            s.what = ChainStep::Unreadable;
        }
        return s;
    }
    if (chunk.Is("\xFF\xFF\xFF\xFF")) {
        s.what = ChainStep::Pass;
        s.next = pos + kFillerStep;
    } else if (chunk.IsOneOf({"JUNK", "LIST", "idx1"})) {
        s.what = ChainStep::Pass;
        s.next = chunk.End(pos);
        s.kind = kChunk;
    }
    return s;
}

// The RIFF road: chunks from behind the fixed header (or from the start of a
// file that is not RIFF); the file ends with its last chunk.
bool WalkChunks(const ParserContext &ctx, FileBytes &bytes, quint64 &size)
{
    const quint64 start = bytes.Matches(0, "RIFF", 4) ? kRiffHeader : 0;
    const ChainResult walk = WalkChain(ctx, ctx.Slot<SviScan>().walks, start, kMaxChunks,
                                       [&bytes](quint64 at) { return StepChunk(bytes, at); });
    RiffChunks::Chunk last;
    if (!walk.Saw(kChunk) || !RiffChunks::Read(bytes, walk.last[kChunk], last))
        return false;
    size = last.End(walk.last[kChunk]);
    return true;
}

// The container road: the entry table at T (its entry count at T, 12 bytes
// an entry) is walked through the offsets its entries hold, and each turn
// that gets through them sizes the file. Offsets that lead outside the
// container's window, a turn that changes nothing and the turn limit end it.
class ContainerWalk
{
public:
    ContainerWalk(const ParserContext &ctx, FileBytes &bytes) : m_ctx(ctx), m_bytes(bytes) {}

    bool Run(quint64 &size);

private:
    bool Inside(quint64 at, quint64 n) const { return at <= kContainerWindow && n <= kContainerWindow - at; }
    bool Two(quint64 at, const char *two)
    {
        return Inside(at, 2) && m_bytes.Matches(at, two, 2);
    }
    bool U32(quint64 at, quint64 &out)
    {
        quint32 v = 0;
        if (!Inside(at, 4) || !m_bytes.U32(at, false, v))
            return false;
        out = v;
        return true;
    }
    bool Turn(quint64 &size, bool &found);

    const ParserContext &m_ctx;
    FileBytes &m_bytes;
    quint64 m_limit = 0; // L: the table's entry count times 12
    quint64 m_o = 0, m_j = 0, m_k = 0;
};

bool ContainerWalk::Run(quint64 &size)
{
    quint64 table = 0;
    quint16 count = 0;
    if (!U32(4, table) || !Inside(table, 2) || !m_bytes.U16(table, false, count) || m_ctx.Aborted())
        return false;
    m_limit = (quint64(count) * 12) % 65536;
    m_o = table;
    bool found = false;
    for (int turn = 0; turn < kMaxTurns && m_o < m_limit; ++turn) {
        const quint64 before[3] = {m_o, m_j, m_k};
        if (!Turn(size, found) || m_ctx.Aborted())
            break;
        if (before[0] == m_o && before[1] == m_j && before[2] == m_k)
            break; // the same turn again and again
    }
    return found;
}

// One turn; false when the walk ends.
bool ContainerWalk::Turn(quint64 &size, bool &found)
{
    if (!Two(m_j, "\x31\x01")) {
        if (!U32(m_j + 174, m_j))
            return false;
        m_j %= 65536;
        if (!Inside(m_j, 12) || !m_bytes.Matches(m_j, "Sound Vision", 12))
            return false;
    }
    if (!Two(m_o, "\xFE\x00") && !U32(m_o + 8, m_o))
        return false;
    if (Two(m_k, "\x02\x02") || !U32(m_k + 198, m_k))
        return false;
    size = m_o + m_k;
    found = true;
    return true;
}

} // namespace

bool SviRecogniser::GetSviFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    if (!bytes.At(0, 4))
        return false;
    quint64 size = 0;
    const bool found = bytes.Matches(0, "II\x8A\x00", 4) ? ContainerWalk(ctx, bytes).Run(size)
                                                          : WalkChunks(ctx, bytes, size);
    if (!found)
        return false;
    record->Size = size;
    return true;
}
