/*
 * Sizes an Ogg video file by adding up its pages from byte 0 until no further page can be read.
 * The first page must show a known video mark. Each step yields the next page's place, and on the
 * way the first Vorbis comment header supplies title and date, which reach the record and info
 * text only after a nonzero size. Walks share their ends through the context's slot, so a later
 * one can stop where it meets an earlier one.
 */
#include "formats/OgmRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

constexpr quint64 kMaxPages = quint64(1) << 24;
constexpr quint32 kMaxComments = 256;
constexpr quint32 kTitleBytes = 128;

struct OgmEnd
{
    quint64 end = 0; // device byte past the last page
};

struct OgmScan
{
    WalkMemo<OgmEnd> walks;
};

// Reads up to h[34], so the caller must supply 35 bytes. With one lacing byte the first packet
// starts at 27 + 1 = 28, which puts a name behind its type byte at 29.
bool IsVideo(const uchar *h)
{
    return std::memcmp(h + 29, "theora", 6) == 0 || std::memcmp(h + 29, "video", 5) == 0
        || std::memcmp(h + 28, "fish", 4) == 0 || std::memcmp(h + 14, "\x60\xAE\xA6\x46", 4) == 0;
}

class OgmWalk
{
public:
    explicit OgmWalk(const ParserContext &ctx) : m_ctx(ctx), m_bytes(ctx) {}

    // The pages' length (0 when the first is not whole).
    quint64 Run();
    const QString &Title() const { return m_title; }
    const QByteArray &Date() const { return m_date; }

private:
    bool Page(quint64 pos, quint64 &next);
    void Comments(quint64 packet);
    bool U32(quint64 pos, quint32 &v) { return m_bytes.U32(pos, false, v); }

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    QString m_title;
    QByteArray m_date;
    bool m_commented = false;
};

quint64 OgmWalk::Run()
{
    WalkTrail<OgmEnd> trail(m_ctx.Slot<OgmScan>().walks);
    const quint64 origin = m_ctx.DeviceByte(0);
    quint64 pos = 0;
    for (quint64 n = 0; n < kMaxPages && !m_ctx.Aborted(); ++n) {
        // Remembered ends are device bytes: with origin 1000, an end of 5000 becomes file position
        // 4000.
        if (const OgmEnd *known = trail.Step(m_ctx.DeviceByte(pos))) {
            pos = known->end > origin ? known->end - origin : pos;
            break;
        }
        quint64 next = 0;
        if (!Page(pos, next))
            break;
        pos = next;
    }
    // An aborted walk stopped short of the real end, so it must not be remembered for others.
    if (!m_ctx.Aborted())
        trail.Finish({m_ctx.DeviceByte(pos)});
    return pos;
}

// The page at `pos`: false when none starts there.
bool OgmWalk::Page(quint64 pos, quint64 &next)
{
    uchar head[27];
    if (!m_bytes.Get(pos, head, sizeof head) || std::memcmp(head, "OggS", 4) != 0)
        return false;
    const int segments = head[26];
    uchar lacing[255];
    if (!m_bytes.Get(pos + 27, lacing, quint64(segments)))
        return false;
    // Lacing bytes add up to the body: two segments of 255 and 45 give 300, and the next page
    // starts at pos + 27 + 2 + 300.
    quint64 body = 0;
    for (int i = 0; i < segments; ++i)
        body += lacing[i];
    next = pos + 27 + quint64(segments) + body;
    if (!m_commented && m_bytes.Matches(pos + 27 + quint64(segments) + 1, "vorbis", 6)) {
        uchar type = 0;
        if (m_bytes.U8(pos + 27 + quint64(segments), type) && type == 3)
            Comments(pos + 27 + quint64(segments));
    }
    return true;
}

// A Vorbis comment header: the vendor, then the comments. Only one from the
// Xiph library names the file: its date (the vendor's last 8 characters,
// YYYYMMDD) and the first title comment.
void OgmWalk::Comments(quint64 packet)
{
    // Set before any check, so a header that fails below is not followed by a second try on a
    // later page.
    m_commented = true;
    quint32 vendorLength = 0;
    // The length sits behind the type byte and the six letters of "vorbis". At least 8 bytes are
    // needed for the date taken from the vendor's end.
    if (!U32(packet + 7, vendorLength) || vendorLength < 8 || vendorLength > 4096)
        return;
    const QByteArray vendor = m_bytes.Bytes(packet + 11, vendorLength);
    if (!vendor.startsWith("Xiph"))
        return;
    const QByteArray d = vendor.right(8);
    m_date = d.left(4) + ':' + d.mid(4, 2) + ':' + d.mid(6, 2);
    quint64 pos = packet + 11 + vendorLength;
    quint32 count = 0;
    if (!U32(pos, count))
        return;
    pos += 4;
    for (quint32 i = 0; i < qMin(count, kMaxComments); ++i) {
        quint32 length = 0;
        if (!U32(pos, length))
            return;
        const QByteArray key = m_bytes.Bytes(pos + 4, 6);
        if (key.startsWith("title") || key.startsWith("TITLE") || key.startsWith("Title")) {
            // The key with its "=" takes 6 bytes; the test keeps the unsigned subtraction from
            // wrapping on a shorter comment.
            QByteArray text = length > 6 ? m_bytes.Bytes(pos + 10, qMin(length - 6, kTitleBytes)) : QByteArray();
            const int zero = text.indexOf('\0');
            m_title = QString::fromUtf8(zero >= 0 ? text.left(zero) : text);
            return;
        }
        pos += 4 + quint64(length);
    }
}

} // namespace

bool OgmRecogniser::GetOgmFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    uchar head[35];
    if (ctx.Aborted() || !bytes.Get(0, head, sizeof head) || !IsVideo(head))
        return false;
    OgmWalk walk(ctx);
    const quint64 size = walk.Run();
    if (size == 0)
        return false;
    record->Size = size;
    // The date call takes the record as well, so it runs even when the caller wants no text. The
    // title goes first because it replaces the text, while the date is appended.
    QString scratch;
    QString &info = ctx.infoText ? *ctx.infoText : scratch;
    if (!walk.Title().isEmpty())
        info = walk.Title();
    if (!walk.Date().isEmpty())
        ParserHelpers::AppendCaptureDateText(info, record, walk.Date());
    return true;
}
