#include "formats/MidiRecogniser.h"

#include "formats/CountingTrail.h"
#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/tagNTDIR.h"

namespace {

// A file holds at most 65535 tracks (its header counts them in 16 bits).
constexpr int kMaxTracks = 65536;
constexpr quint64 kMaxName = 128;
constexpr quint64 kNone = ~quint64(0);

// Where a track walk ended: the device byte past its last track, and the last
// track that opens with a name (device byte), with the count of named tracks
// from the noted position on.
struct TracksEnd
{
    quint64 end = 0;
    quint64 lastNamed = kNone;
    quint64 counted = 0;
};

struct MidiScan
{
    WalkMemo<TracksEnd> tracks;
};

class MidiWalk
{
public:
    explicit MidiWalk(const ParserContext &ctx) : m_ctx(ctx), m_bytes(ctx) {}

    bool Run(tagNTDIR *record);

private:
    void Walk(quint64 pos);
    QByteArray TrackName(quint64 track);

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    quint64 m_end = 0;       // file position past the last track
    quint64 m_named = kNone; // device byte of the last named track
    bool m_found = false;
    bool m_aborted = false;
};

// The name a track opens with (delta time 0, meta event "sequence or track
// name"): at most 128 bytes, up to the first zero byte.
QByteArray MidiWalk::TrackName(quint64 track)
{
    quint8 length = 0;
    if (!m_bytes.Matches(track + 8, "\x00\xFF\x03", 3) || !m_bytes.U8(track + 11, length))
        return QByteArray();
    return ParserHelpers::TextUpToZero(m_bytes.UpTo(track + 12, qMin<quint64>(length, kMaxName)));
}

void MidiWalk::Walk(quint64 pos)
{
    CountingTrail<TracksEnd> trail(m_ctx.Slot<MidiScan>().tracks);
    const quint64 origin = m_ctx.DeviceByte(0);
    quint64 named = 0;
    for (int n = 0; n < kMaxTracks; ++n) {
        if (m_ctx.Aborted()) {
            m_aborted = true;
            return; // not remembered: the walk did not end
        }
        const quint64 device = m_ctx.DeviceByte(pos);
        if (const TracksEnd *known = trail.Step(device, named)) {
            m_found = m_found || known->end != device;
            if (known->counted > 0)
                m_named = known->lastNamed;
            m_end = known->end > origin ? known->end - origin : pos;
            trail.Finish(TracksEnd{known->end, m_named, 0}, named + known->counted);
            return;
        }
        quint32 length = 0;
        if (!m_bytes.Matches(pos, "MTrk", 4) || !m_bytes.U32(pos + 4, true, length))
            break;
        if (m_bytes.Matches(pos + 8, "\x00\xFF\x03", 3)) {
            m_named = device;
            ++named;
        }
        m_found = true;
        pos += quint64(length) + 8;
        if (length == 0)
            break;
    }
    m_end = pos;
    trail.Finish(TracksEnd{m_ctx.DeviceByte(pos), m_named, 0}, named);
}

bool MidiWalk::Run(tagNTDIR *record)
{
    quint32 headerLength = 0;
    if (!m_bytes.Matches(0, "MThd", 4) || !m_bytes.U32(4, true, headerLength))
        return false;
    Walk(quint64(headerLength) + 8);
    if (m_aborted || !m_found)
        return false;
    record->Size = m_end;
    if (m_ctx.infoText) {
        const quint64 origin = m_ctx.DeviceByte(0);
        const QByteArray name = m_named != kNone && m_named >= origin ? TrackName(m_named - origin) : QByteArray();
        *m_ctx.infoText = QString::fromLatin1(name);
    }
    return true;
}

} // namespace

bool MidiRecogniser::GetMidiFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    MidiWalk walk(ctx);
    return walk.Run(record);
}
