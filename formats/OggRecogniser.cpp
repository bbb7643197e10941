#include "formats/OggRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

namespace {

// The comment header is read from this many sectors at its page.
constexpr quint64 kCommentSectors = 50;
constexpr quint64 kMaxTitle = 128;
// Comments looked at for the title, at most.
constexpr quint32 kMaxComments = 1024;
constexpr quint64 kNone = ~quint64(0);

// Where a page walk ended: the device byte of the first byte that opens no
// page, the last page whose comment header was read (device byte), and how
// the walk ended.
struct PagesEnd
{
    enum How : quint8 { NoPage, CutOff, BadComment } how = NoPage;
    quint64 end = 0;
    quint64 commentPage = kNone;
};

struct OggScan
{
    WalkMemo<PagesEnd> pages;
};

// The date the encoder library's name carries: its last eight characters
// when they are digits, else the first run of eight digits in it.
QByteArray VendorDate(const QByteArray &vendor)
{
    const auto digits = [&vendor](qsizetype at) {
        for (qsizetype i = at; i < at + 8; ++i)
            if (vendor[i] < '0' || vendor[i] > '9')
                return false;
        return true;
    };
    qsizetype at = vendor.size() - 8;
    if (at < 0)
        return QByteArray();
    if (!digits(at)) {
        at = 0;
        while (at + 8 <= vendor.size() && !digits(at))
            ++at;
        if (at + 8 > vendor.size())
            return QByteArray();
    }
    const QByteArray d = vendor.mid(at, 8);
    return d.left(4) + ':' + d.mid(4, 2) + ':' + d.mid(6, 2);
}

class OggWalk
{
public:
    OggWalk(const ParserContext &ctx, tagNTDIR *record) : m_ctx(ctx), m_rec(record), m_bytes(ctx) {}

    bool Run(char *skipPastFile);

private:
    bool IsAudio();
    PagesEnd WalkPages();
    bool StepPage(quint64 &pos, PagesEnd &end);
    // False when the comment header cannot be read whole enough to go on.
    bool ReadComments(quint64 page, quint64 packet);

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    FileBytes m_bytes;
    QByteArray m_title, m_date;
    bool m_hasTitle = false, m_hasDate = false;
    quint64 m_commentPage = kNone;
};

bool OggWalk::IsAudio()
{
    const bool vorbis = m_bytes.Matches(29, "vorbis", 6);
    if (!vorbis && !m_bytes.Matches(29, "peex", 4))
        return false;
    return !(vorbis && m_bytes.Matches(87, "theora", 6));
}

// Reads the Vorbis comment header whose packet starts at file position
// `packet` on the page at `page`, inside the sectors read at the page.
bool OggWalk::ReadComments(quint64 page, quint64 packet)
{
    const quint64 limit = page + kCommentSectors * m_ctx.sectorSize;
    const auto inside = [limit](quint64 at, quint64 n) { return n <= limit && at <= limit - n; };
    quint32 vendorLength = 0;
    if (!inside(packet + 7, 4) || !m_bytes.U32(packet + 7, false, vendorLength))
        return false;
    const quint64 vendorAt = packet + 11;
    if (m_bytes.Matches(vendorAt, "Xiph", 4) && inside(vendorAt, vendorLength)) {
        m_date = VendorDate(m_bytes.Bytes(vendorAt, vendorLength));
        m_hasDate = !m_date.isEmpty();
    }
    quint64 at = vendorAt + vendorLength;
    quint32 count = 0;
    if (!inside(at, 4) || !m_bytes.U32(at, false, count))
        return false;
    at += 4;
    for (quint32 i = 0; i < count && i < kMaxComments && inside(at, 4); ++i) {
        quint32 length = 0;
        if (!m_bytes.U32(at, false, length) || !inside(at + 4, length))
            break;
        if (length >= 6 && (m_bytes.Matches(at + 4, "TITLE", 5) || m_bytes.Matches(at + 4, "Title", 5)
                            || m_bytes.Matches(at + 4, "title", 5))) {
            m_title = m_bytes.Bytes(at + 10, qMin<quint64>(length - 6, kMaxTitle));
            m_hasTitle = true;
            break;
        }
        at += 4 + quint64(length);
    }
    return true;
}

// One page at `pos`: false when the walk ends there (`end` says how).
bool OggWalk::StepPage(quint64 &pos, PagesEnd &end)
{
    uchar head[27];
    if (!m_bytes.Get(pos, head, sizeof head)) {
        end.how = PagesEnd::CutOff;
        return false;
    }
    if (head[0] != 'O' || head[1] != 'g' || head[2] != 'g' || head[3] != 'S') {
        end.how = PagesEnd::NoPage;
        return false;
    }
    const quint8 segments = head[26];
    const QByteArray lacing = m_bytes.Bytes(pos + 27, segments);
    if (lacing.size() != segments) {
        end.how = PagesEnd::CutOff;
        return false;
    }
    quint64 body = 0;
    for (char l : lacing)
        body += uchar(l);
    const quint64 packet = pos + 27 + segments;
    if (!m_hasDate && m_bytes.Matches(packet + 1, "vorbis", 6) && m_bytes.Matches(packet, "\x03", 1)) {
        m_commentPage = m_ctx.DeviceByte(pos);
        if (!ReadComments(pos, packet)) {
            end.how = PagesEnd::BadComment;
            pos = packet + body;
            return false;
        }
    }
    pos = packet + body;
    return true;
}

PagesEnd OggWalk::WalkPages()
{
    WalkTrail<PagesEnd> trail(m_ctx.Slot<OggScan>().pages);
    const quint64 origin = m_ctx.DeviceByte(0);
    quint64 pos = 0;
    PagesEnd end;
    for (;;) {
        if (m_ctx.Aborted()) {
            end.how = PagesEnd::CutOff;
            end.end = m_ctx.DeviceByte(pos);
            return end; // not remembered: the walk did not end
        }
        const quint64 device = m_ctx.DeviceByte(pos);
        if (const PagesEnd *known = trail.Step(device)) {
            end = *known;
            // A comment header behind the place joined is read here as well.
            if (!m_hasDate && end.commentPage != kNone && end.commentPage >= device && end.commentPage >= origin) {
                const quint64 page = end.commentPage - origin;
                quint8 segments = 0;
                if (m_bytes.U8(page + 26, segments))
                    ReadComments(page, page + 27 + segments);
            }
            break;
        }
        if (!StepPage(pos, end)) {
            end.end = m_ctx.DeviceByte(pos);
            end.commentPage = m_commentPage;
            break;
        }
    }
    trail.Finish(end);
    return end;
}

bool OggWalk::Run(char *skipPastFile)
{
    *m_rec = tagNTDIR();
    if (!IsAudio())
        return false;
    const PagesEnd end = WalkPages();
    const quint64 origin = m_ctx.DeviceByte(0);
    m_rec->Size = end.end > origin ? end.end - origin : 0;
    if (m_ctx.infoText) {
        QString &info = *m_ctx.infoText;
        info = m_hasTitle ? QString::fromLatin1(m_title) : QString();
        if (m_hasDate)
            ParserHelpers::AppendCaptureDateText(info, m_rec, m_date);
    }
    if (skipPastFile && end.how == PagesEnd::NoPage && m_rec->Size != 0 && !m_ctx.Aborted())
        *skipPastFile = 1;
    return true;
}

} // namespace

bool OggRecogniser::GetOggFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    OggWalk walk(ctx, record);
    return walk.Run(skipPastFile);
}
