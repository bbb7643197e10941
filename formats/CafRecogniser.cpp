#include "formats/CafRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// Chunk headers are read no further than this into the file.
constexpr quint64 kWindowBytes = 20971520;
// Chunks walked at most: a file holds a handful.
constexpr int kMaxChunks = 64;
// The playing time is counted at this rate, whatever the stream's own.
constexpr quint32 kDurationRate = 44100;
constexpr quint64 kUnknownLength = ~quint64(0);

// The chunk types of the format besides the audio data.
bool IsKnownChunk(const char *type)
{
    static const char *const known[] = {"desc", "kuki", "uuid", "free", "info", "pakt", "chan", "strg", "mark",
                                        "regn", "inst", "midi", "ovvw", "peak", "edct", "umid", "ldsc"};
    for (const char *k : known)
        if (std::memcmp(type, k, 4) == 0)
            return true;
    return false;
}

quint64 SaturatingAdd(quint64 a, quint64 b)
{
    return a > ~quint64(0) - b ? ~quint64(0) : a + b;
}

class CafWalk
{
public:
    explicit CafWalk(const ParserContext &ctx) : m_ctx(ctx), m_bytes(ctx) {}

    bool Run(tagNTDIR *record);

private:
    // Steps over known chunks from `pos` whose headers lie before `limit`;
    // returns where the walk stopped.
    quint64 StepChunks(quint64 pos, quint64 limit, int &budget);
    quint64 DataEnd(quint64 data);

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    quint64 m_size = 0;
    bool m_stepped = false;
    QString m_played;
};

quint64 CafWalk::StepChunks(quint64 pos, quint64 limit, int &budget)
{
    for (; budget > 0 && pos + 4 < limit && !m_ctx.Aborted(); --budget) {
        char type[4];
        if (!m_bytes.Get(pos, type, 4) || !IsKnownChunk(type))
            break;
        if (std::memcmp(type, "pakt", 4) == 0 && pos + 28 <= limit) {
            quint32 frames = 0;
            if (m_bytes.U32(pos + 24, true, frames))
                m_played = ParserHelpers::FormatDuration(frames / kDurationRate);
        }
        // Only the low 32 bits of a chunk's length count (the audio data's
        // all 64).
        quint32 low = 0;
        if (pos + 12 <= limit && m_bytes.U32(pos + 8, true, low))
            pos += quint64(low) + 12;
        else
            pos += 12;
        m_size = pos;
        m_stepped = true;
    }
    return pos;
}

// The end of the audio data chunk at `data`. An unknown length (all ones)
// is taken from the 32-bit value 8 bytes into the chunk.
quint64 CafWalk::DataEnd(quint64 data)
{
    quint32 high = 0, low = 0;
    if (!m_bytes.U32(data + 4, true, high) || !m_bytes.U32(data + 8, true, low))
        return data + 12;
    const quint64 length = quint64(high) << 32 | low;
    if (length != kUnknownLength)
        return SaturatingAdd(data, SaturatingAdd(length, 12));
    quint32 value = 0;
    return m_bytes.U32(data + 20, true, value) ? data + 24 + value : data + 12;
}

bool CafWalk::Run(tagNTDIR *record)
{
    if (!m_bytes.Matches(0, "caff", 4))
        return false;
    int budget = kMaxChunks;
    const quint64 stop = StepChunks(8, kWindowBytes, budget);
    if (m_ctx.Aborted())
        return false;
    if (!m_bytes.Matches(stop, "data", 4)) {
        record->Size = m_size;
        return m_stepped;
    }
    const quint64 end = DataEnd(stop);
    m_size = end;
    // The chunks behind the audio data (the packet table of compressed
    // audio) belong to the file as well, when the data's length is known;
    // they are looked for in a window of the same size behind it.
    if (m_bytes.U32Or(stop + 4, true) != 0xFFFFFFFFu || m_bytes.U32Or(stop + 8, true) != 0xFFFFFFFFu)
        StepChunks(end, SaturatingAdd(end, kWindowBytes), budget);
    record->Size = m_size;
    if (m_ctx.infoText && !m_played.isEmpty()) {
        m_played.replace(QLatin1Char(':'), QLatin1Char('-'));
        *m_ctx.infoText = m_played;
    }
    return true;
}

} // namespace

bool CafRecogniser::GetCafFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    CafWalk walk(ctx);
    return walk.Run(record);
}
