#include "formats/Mp3Recogniser.h"

#include "formats/FileBytes.h"
#include "formats/MpegAudioHeader.h"
#include "formats/MpegAudioTags.h"
#include "formats/ParserHelpers.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// The first frame is looked for this far behind the ID3v2 tag.
constexpr quint64 kFirstFrameSearch = 8388608;
// Files of this size or less are refused.
constexpr quint64 kMinMp3Bytes = 524288;
// The byte count is 32-bit: no file is taken to be longer.
constexpr quint64 kMaxMp3Bytes = 0xFFFFFFFFull;
constexpr quint64 kNone = ~quint64(0);
// Walk memo keys: the device byte in the low bits, the walk's state above.
constexpr int kStateShift = 52;
constexpr quint64 kDeviceMask = (quint64(1) << kStateShift) - 1;
constexpr int kNoBytes = -2;
// The most bytes a resync window holds (as a copied window would).
constexpr quint64 kMaxWindowBytes = quint64(1) << 24;

// The four fields two frames of one stream share, packed: version, layer,
// sample rate index, mono; 0 for none.
quint8 StreamFields(const MpegAudioHeader &h)
{
    return quint8(0x80 | h.Version() << 5 | h.Layer() << 3 | h.SampleRateIndex() << 1 | (h.IsMono() ? 1 : 0));
}

// Where a walk went on from a frame's end: the device byte of the file's end,
// where the tags were walked, the last frame's bit rate and the stray mark
// and skip flag it left.
struct Mp3End
{
    quint64 end = 0;
    quint64 tagAt = kNone;
    int lastBitrate = 0;
    quint8 stray = 0;
    qint8 skip = -1;
};

// What the scan keeps across hits: the ends of the frame walks, by frame end
// and walk state.
struct Mp3Scan
{
    WalkMemo<Mp3End> walks;
};

class Mp3Walk
{
public:
    Mp3Walk(const ParserContext &ctx, tagNTDIR *record)
        : m_ctx(ctx), m_rec(record), m_bytes(ctx), m_scan(ctx.Slot<Mp3Scan>()) {}

    bool Run(char *skipPastFile);

private:
    void ReadId3v2();
    void WalkFrames();
    bool FindFirstSync();
    int HeaderOffset();
    bool Resync();
    bool TakeHeader();
    bool IsTagFrame(const MpegAudioHeader &header);
    void WalkTags(quint64 at);
    quint64 Key() const;
    void Join(const Mp3End &known);
    QString NameText() const;

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    FileBytes m_bytes;
    Mp3Scan &m_scan;
    quint64 m_pos = 0;          // where the next header is looked for
    quint64 m_total = 0;        // bytes of the file so far
    quint64 m_searchEnd = 0;    // the first frame is looked for before this
    quint64 m_lastFrameEnd = 0;
    int m_bitrateIndex = 0;     // of the last header: the next must match it
    quint8 m_previous = 0;      // stream fields of the last header
    quint8 m_stray = 0;         // the last header was not of the stream
    quint64 m_frames = 0;
    int m_lastBitrate = 0;      // kbit/s of the last frame walked by its length
    bool m_firstSync = false;
    bool m_frameWalked = false;
    bool m_aborted = false;
    qint8 m_skip = -1;
    quint64 m_tagAt = kNone;
    QByteArray m_title;
    bool m_hasTitle = false;
};

void Mp3Walk::ReadId3v2()
{
    uchar h[10];
    if (!m_bytes.Get(0, h, sizeof h) || h[0] != 'I' || h[1] != 'D' || h[2] != '3')
        return;
    m_pos = m_total = (quint64(h[6] & 0x7F) << 21 | quint64(h[7] & 0x7F) << 14 | quint64(h[8] & 0x7F) << 7
                       | quint64(h[9] & 0x7F)) + 10;
}

// The first FF FA, FF FB, FF F2 or FF F3 from the position on: the stream's
// first frame sync, whose bit rate index the next header must have.
bool Mp3Walk::FindFirstSync()
{
    quint64 first = ParserContext::NotFound;
    for (const char *sync : {"\xFF\xFB", "\xFF\xFA", "\xFF\xF2", "\xFF\xF3"}) {
        const quint64 end = qMin(m_searchEnd, first);
        if (m_pos < end)
            first = qMin(first, m_ctx.Find(m_pos, end, QByteArray(sync, 2)));
    }
    quint8 index = 0;
    if (first == ParserContext::NotFound || !m_bytes.U8(first + 2, index))
        return false;
    m_pos = first;
    m_bitrateIndex = index >> 4;
    m_firstSync = true;
    return true;
}

// 0 when a header of the current bit rate stands at the position, 1 when it
// stands one byte on, -1 when there is none, kNoBytes when the file ends.
int Mp3Walk::HeaderOffset()
{
    uchar b[4];
    if (!m_bytes.Get(m_pos, b, 4))
        return kNoBytes;
    const auto sameRate = [this](uchar third) { return third >> 4 == m_bitrateIndex; };
    if (b[0] == 0xFF && b[1] == 0xFB)
        return sameRate(b[2]) ? 0 : -1;
    if (b[1] == 0xFF && b[2] == 0xFB && sameRate(b[3]))
        return 1;
    if (b[0] == 0xFF && b[1] == 0xFA)
        return sameRate(b[2]) ? 0 : -1;
    if (b[1] == 0xFF && b[2] == 0xFA && sameRate(b[3]))
        return 1;
    if (b[0] == 0xFF && (b[1] == 0xF2 || b[1] == 0xF3) && sameRate(b[2]))
        return 0;
    return -1;
}

// Junk between frames: the next place behind the position, no further than
// about a sector past the last frame's end, where a header of the current bit
// rate stands (or one byte before one). False when there is none.
bool Mp3Walk::Resync()
{
    const quint64 last = m_lastFrameEnd + m_ctx.sectorSize + m_lastFrameEnd % m_ctx.sectorSize + 1;
    const quint64 first = m_pos + 1;
    if (first > last)
        return false;
    // The window is read in place where it lies in one block of the
    // read-ahead (a reader of its own keeps that block alive while the
    // headers are read), else copied across blocks.
    const quint64 want = last - first + 4;
    FileBytes inPlace(m_ctx);
    const uchar *direct = want <= kMaxWindowBytes ? inPlace.At(first, want) : nullptr;
    const QByteArray copy = direct ? QByteArray() : m_bytes.UpTo(first, want);
    const char *data = direct ? reinterpret_cast<const char *>(direct) : copy.constData();
    const qsizetype size = direct ? qsizetype(want) : copy.size();
    quint64 tried = first; // places before this were tried
    for (const char *ff = data; ff && ff < data + size;
         ff = static_cast<const char *>(std::memchr(ff + 1, 0xFF, size_t(data + size - ff - 1)))) {
        if (*ff != char(0xFF))
            continue;
        const quint64 at = first + quint64(ff - data);
        // A header stands at a 0xFF byte, or one byte before it (shifted).
        for (quint64 q = qMax(tried, at > first ? at - 1 : first); q <= at && q <= last; ++q) {
            m_pos = q;
            const int offset = HeaderOffset();
            if (offset == kNoBytes)
                return false;
            if (offset >= 0)
                return true;
        }
        tried = at + 1;
    }
    return false;
}

// The header at the position: counted, then either the Xing header that ends
// the walk or a frame stepped over by its length. False when the walk ends.
bool Mp3Walk::TakeHeader()
{
    uchar h[4];
    if (!m_bytes.Get(m_pos, h, 4))
        return false;
    const MpegAudioHeader header = MpegAudioHeader::At(h);
    const int index = header.BitrateIndex();
    if (header.Version() == MpegAudioHeader::Reserved || index == 0 || index == 15
        || header.SampleRateIndex() == 3 || header.Layer() != MpegAudioHeader::Layer3) {
        m_stray = 0;
        return false;
    }
    const quint8 fields = StreamFields(header);
    if (m_frames == 0 || fields == m_previous) {
        ++m_frames;
        m_stray = 0;
    } else {
        m_stray = 1;
    }
    m_bitrateIndex = index;
    if (header.Version() == MpegAudioHeader::Mpeg1) {
        const quint64 xing = m_pos + (header.IsMono() ? 21 : 36);
        quint32 audioBytes = 0;
        if (m_bytes.Matches(xing, "Xing", 4) && m_bytes.U32(xing + 12, true, audioBytes)) {
            m_total = m_pos + audioBytes;
            ++m_frames;
            // The length is the header's word alone, unless a tag stands
            // where it says the audio ends.
            m_skip = MpegAudioTags::StartsAt(m_bytes, m_total) ? 1 : 0;
            WalkTags(m_total);
            return false;
        }
    }
    const bool tagFrame = IsTagFrame(header);
    m_total = m_pos + header.FrameLength();
    m_pos = m_lastFrameEnd = m_total;
    m_lastBitrate = header.Bitrate();
    m_frameWalked = true;
    m_skip = 1;
    if (MpegAudioTags::StartsAt(m_bytes, m_total)) {
        WalkTags(m_total);
        return false;
    }
    m_previous = fields;
    if (tagFrame) {
        // An encoder writes its tag frame at a bit rate of its own when the
        // stream's is too low to hold it: the next frame sets the rate.
        m_firstSync = false;
        m_searchEnd = m_lastFrameEnd + m_ctx.sectorSize + m_lastFrameEnd % m_ctx.sectorSize;
    }
    return true;
}

// True when the frame at the position is an encoder's tag frame: "Info" (a
// constant rate) or "Xing" behind the side information.
bool Mp3Walk::IsTagFrame(const MpegAudioHeader &header)
{
    const bool mpeg1 = header.Version() == MpegAudioHeader::Mpeg1;
    const quint64 at = m_pos + (mpeg1 ? (header.IsMono() ? 21 : 36) : (header.IsMono() ? 13 : 21));
    return m_bytes.Matches(at, "Info", 4) || m_bytes.Matches(at, "Xing", 4);
}

void Mp3Walk::WalkTags(quint64 at)
{
    const MpegAudioTags::Result tags = MpegAudioTags::Walk(m_bytes, at);
    m_total = at + tags.bytes;
    m_tagAt = m_ctx.DeviceByte(at);
    if (tags.hasTitle) {
        m_title = tags.title;
        m_hasTitle = true;
    }
}

// A frame's end and the state the rest of the walk depends on.
quint64 Mp3Walk::Key() const
{
    const quint64 state = quint64(m_bitrateIndex) << 8 | quint64(m_previous & 0x7F) << 1 | m_stray;
    return state << kStateShift | (m_ctx.DeviceByte(m_pos) & kDeviceMask);
}

void Mp3Walk::Join(const Mp3End &known)
{
    const quint64 origin = m_ctx.DeviceByte(0);
    m_stray = known.stray;
    if (known.lastBitrate)
        m_lastBitrate = known.lastBitrate;
    if (known.skip >= 0)
        m_skip = known.skip;
    if (known.tagAt != kNone && known.tagAt >= origin)
        WalkTags(known.tagAt - origin);
    m_total = known.end > origin ? known.end - origin : m_total;
}

void Mp3Walk::WalkFrames()
{
    WalkTrail<Mp3End> trail(m_scan.walks);
    bool atFrameEnd = false;
    for (;;) {
        if (m_ctx.Aborted()) {
            m_aborted = true;
            return; // not remembered: the walk did not end
        }
        if (m_total >= kMaxMp3Bytes)
            break;
        if (atFrameEnd) {
            if (const Mp3End *known = trail.Step(Key())) {
                const Mp3End joined = *known;
                Join(joined);
                trail.Finish(joined);
                return;
            }
            atFrameEnd = false;
        }
        if (!m_firstSync && !FindFirstSync())
            break;
        const int offset = HeaderOffset();
        if (offset == kNoBytes)
            break;
        if (offset < 0) {
            if (!m_frameWalked) {
                m_firstSync = false; // look for the next sync
                ++m_pos;
                continue;
            }
            if (!Resync())
                break;
            continue;
        }
        m_pos += quint64(offset);
        if (!TakeHeader())
            break;
        // Behind a tag frame the walk depends on more than the key holds.
        atFrameEnd = m_firstSync;
    }
    trail.Finish(Mp3End{m_ctx.DeviceByte(m_total), m_tagAt, m_lastBitrate, m_stray, m_skip});
}

QString Mp3Walk::NameText() const
{
    QString text = m_hasTitle ? QString::fromLatin1(m_title) : QString();
    const quint64 size = m_rec->Size;
    if (size != 0 && m_lastBitrate != 0) {
        const quint64 seconds = qMin<quint64>(size * 8 / (quint64(m_lastBitrate) * 1000), 0xFFFFFFFFu);
        QString played = ParserHelpers::FormatDuration(quint32(seconds));
        played.replace(QLatin1Char(':'), QLatin1Char('-'));
        if (!text.isEmpty() && !played.isEmpty())
            text += QLatin1Char('-');
        text += played;
    }
    if (!text.isEmpty())
        text += QLatin1Char('-');
    return text + QString::number(m_ctx.startSector);
}

bool Mp3Walk::Run(char *skipPastFile)
{
    *m_rec = tagNTDIR();
    ReadId3v2();
    m_searchEnd = m_pos + kFirstFrameSearch;
    uchar b[3];
    if (m_bytes.Get(m_pos, b, 3) && b[0] == 0xFF && (b[1] == 0xFA || b[1] == 0xFB)) {
        m_firstSync = true;
        m_bitrateIndex = b[2] >> 4;
    }
    WalkFrames();
    if (m_aborted || m_frames == 0 || m_total <= kMinMp3Bytes)
        return false;
    m_rec->Size = m_total - m_stray;
    if (m_ctx.infoText)
        *m_ctx.infoText = NameText();
    if (skipPastFile && m_skip >= 0)
        *skipPastFile = char(m_skip);
    return true;
}

} // namespace

bool Mp3Recogniser::GetMp3FileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record || ctx.Aborted())
        return false;
    Mp3Walk walk(ctx, record);
    return walk.Run(skipPastFile);
}
