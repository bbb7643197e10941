#include "formats/RmRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <algorithm>
#include <cstring>

namespace {

// Chunks of one walk at most, bytes of a media properties chunk looked
// through for dates, and the longest date value kept.
constexpr quint64 kMaxChunks = 1 << 20;
constexpr quint64 kMaxPropertyBytes = 64 * 1024;
constexpr quint64 kMaxDateBytes = 127;
constexpr quint32 kMaxPackets = 1u << 24;

// Where a chain walk ended (device byte) and whether an index or metadata
// chunk decided it.
struct RmEnd
{
    quint64 end = 0;
    bool ended = false;
};

struct RmScan
{
    WalkMemo<RmEnd> walks;
    // Packets that data chunk walks passed (by device byte).
    WalkMemo<bool> packets;
};

class RmWalk
{
public:
    explicit RmWalk(const ParserContext &ctx) : m_ctx(ctx), m_bytes(ctx), m_trail(ctx.Slot<RmScan>().walks) {}

    // True when an index or metadata chunk ended the walk; `size` is then
    // the file's length.
    bool Run(quint64 &size);
    QString Duration() const { return m_duration; }
    const QByteArray &Date() const { return m_date; }

private:
    enum class Next { Step, Index, Stop };
    Next Chunk(quint64 pos, quint64 &next);
    bool Step(quint64 pos, quint64 &next);
    void ReadDuration(quint64 pos);
    void FindDates(quint64 pos);
    bool Index(quint64 pos, quint64 &next);
    quint64 DataEnd(quint64 pos, quint64 chunkEnd);

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    WalkTrail<RmEnd> m_trail;
    QString m_duration;
    QByteArray m_date;
    bool m_ended = false;
    bool m_last = false;    // the index chunk just read is the last
    quint64 m_dataChunk = 0;    // the last data chunk
    quint64 m_dataChunkEnd = 0; // and its end by its size
};

bool RmWalk::Run(quint64 &size)
{
    quint64 pos = 0;
    bool joined = false;
    for (quint64 n = 0; n < kMaxChunks && !m_ctx.Aborted(); ++n) {
        if (const RmEnd *known = m_trail.Step(m_ctx.DeviceByte(pos))) {
            const quint64 origin = m_ctx.DeviceByte(0);
            m_ended = known->ended;
            joined = true;
            pos = known->end > origin ? known->end - origin : 0;
            break;
        }
        quint64 next = 0;
        const Next what = Chunk(pos, next);
        if (what == Next::Stop)
            break;
        const bool goesOn = next > pos && !m_last; // index chains only run forwards
        m_ended = m_ended || what == Next::Index;
        pos = next;
        if (!goesOn)
            break;
    }
    // A file written without an index ends with its data chunk's packets,
    // when they are all there.
    if (!m_ended && !joined && m_dataChunkEnd != 0 && pos == m_dataChunkEnd) {
        const quint64 end = DataEnd(m_dataChunk, m_dataChunkEnd);
        m_ended = end != 0;
        pos = m_ended ? end : pos;
    }
    if (!m_ctx.Aborted())
        m_trail.Finish({m_ctx.DeviceByte(pos), m_ended});
    size = pos;
    return m_ended;
}

RmWalk::Next RmWalk::Chunk(quint64 pos, quint64 &next)
{
    char id[4];
    if (!m_bytes.Get(pos, id, 4))
        return Next::Stop;
    const auto is = [&id](const char *name) { return std::memcmp(id, name, 4) == 0; };
    if (is("INDX") || is("RMMD"))
        return Index(pos, next) ? Next::Index : Next::Stop;
    if (is("PROP"))
        ReadDuration(pos);
    else if (is("MDPR"))
        FindDates(pos);
    else if (!is(".RMF") && !is("CONT") && !is("DATA"))
        return Next::Stop;
    if (!Step(pos, next))
        return Next::Stop;
    if (is("DATA")) {
        m_dataChunk = pos;
        m_dataChunkEnd = next;
    }
    return Next::Step;
}

// The end of the data chunk's packets (u16 version 0 or 1, u16 length of the
// whole packet, ...) when there are as many as its header says within the chunk,
// with the 8 zero bytes some writers put behind the last; else 0.
quint64 RmWalk::DataEnd(quint64 pos, quint64 chunkEnd)
{
    quint32 packets = 0;
    if (!m_bytes.U32(pos + 10, true, packets) || packets > kMaxPackets)
        return 0;
    // Packets an earlier walk passed belong to a data chunk in front of
    // this one: this chunk lies inside another file's data.
    WalkTrail<bool> trail(m_ctx.Slot<RmScan>().packets);
    quint64 k = pos + 18;
    for (quint32 i = 0; i < packets; ++i) {
        quint16 version = 0;
        quint16 length = 0;
        if (((i & 0xFFF) == 0 && m_ctx.Aborted()) || trail.Step(m_ctx.DeviceByte(k))) {
            trail.Finish(true);
            return 0;
        }
        if (!m_bytes.U16(k, true, version) || version > 1 || !m_bytes.U16(k + 2, true, length) || length < 12
            || k + length > chunkEnd) {
            trail.Finish(true);
            return 0;
        }
        k += length;
    }
    trail.Finish(true);
    uchar tail[8];
    if (k + 8 <= chunkEnd && m_bytes.Get(k, tail, 8) && std::all_of(tail, tail + 8, [](uchar b) { return b == 0; }))
        k += 8;
    return k;
}

// Past the chunk by its size; false for a size that does not move on.
bool RmWalk::Step(quint64 pos, quint64 &next)
{
    quint32 size = 0;
    if (!m_bytes.U32(pos + 4, true, size) || size < 8)
        return false;
    next = pos + size;
    return true;
}

void RmWalk::ReadDuration(quint64 pos)
{
    quint32 ms = 0;
    if (m_bytes.U32(pos + 30, true, ms))
        m_duration = ParserHelpers::FormatDuration(ms / 1000);
}

// The creation and modification dates among the stream's properties: name,
// 4 bytes, u16 big-endian length, value. The last one met is kept.
void RmWalk::FindDates(quint64 pos)
{
    quint32 size = 0;
    if (!m_bytes.U32(pos + 4, true, size))
        return;
    const quint64 end = pos + qMin<quint64>(size, kMaxPropertyBytes);
    static const QByteArray names[] = {QByteArray("Creation Date"), QByteArray("Modification Date")};
    quint64 from = pos + 4;
    while (from < end && !m_ctx.Aborted()) {
        quint64 at = ParserContext::NotFound;
        const QByteArray *name = nullptr;
        for (const QByteArray &n : names) {
            const quint64 j = m_ctx.Find(from, end, n);
            if (j < at) {
                at = j;
                name = &n;
            }
        }
        if (!name)
            return;
        const quint64 lengthAt = at + quint64(name->size()) + 4;
        quint16 length = 0;
        if (!m_bytes.U16(lengthAt, true, length))
            return;
        const QByteArray value = m_bytes.Bytes(lengthAt + 2, qMin<quint64>(length, kMaxDateBytes));
        if (!value.isEmpty())
            m_date = value;
        from = qMax(lengthAt + 2 + length, at + 1);
    }
}

// The end of the file by an index or metadata chunk: the next index header
// when one follows, else past this chunk's entries (14 bytes each).
bool RmWalk::Index(quint64 pos, quint64 &next)
{
    quint32 following = 0;
    if (!m_bytes.U32(pos + 16, true, following))
        return false;
    if (following != 0) {
        // A next header behind this one is taken as relative to it, and ends
        // the chain.
        m_last = following < pos;
        next = m_last ? pos + following : quint64(following);
        return true;
    }
    quint32 entries = 0;
    if (!m_bytes.U32(pos + 10, true, entries))
        return false;
    next = pos + 20 + 14 * quint64(entries);
    m_last = true;
    return true;
}

} // namespace

bool RmRecogniser::GetRmFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    RmWalk walk(ctx);
    quint64 size = 0;
    if (!walk.Run(size))
        return false;
    record->Size = size;
    QString scratch;
    QString &info = ctx.infoText ? *ctx.infoText : scratch;
    if (!walk.Duration().isEmpty())
        info = walk.Duration().replace(QLatin1Char(':'), QLatin1Char('-'));
    if (!walk.Date().isEmpty())
        ParserHelpers::AppendCaptureDateText(info, record, ParserHelpers::TextUpToZero(walk.Date()));
    return true;
}
