/*
 * Recognises three kinds of file by their first 16 bytes and takes the size from length fields in
 * the header, without reading the body. The first two kinds store little-endian numbers, the
 * AppleDouble kind big-endian ones. Only the last needs the full 50 bytes and can supply a name
 * through infoText.
 */
#include "formats/VidRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

constexpr quint64 kMaxSize = 0x1400000;
constexpr quint32 kNameBytes = 127;

quint64 Capped(quint64 size)
{
    return qMin(size, kMaxSize);
}

// The name after the last "&name=" of the attribute data, up to and with
// its first '.', within the header's two sectors.
QString AttributeName(const ParserContext &ctx, FileBytes &bytes)
{
    static const QByteArray key("&name=");
    const quint64 end = 2 * quint64(ctx.sectorSize);
    QByteArray name;
    quint64 from = 84;
    while (from < end) {
        const quint64 at = ctx.Find(from, end, key);
        if (at == ParserContext::NotFound)
            break;
        const quint64 start = at + quint64(key.size());
        // A match close to the end can leave start at or past it; the test keeps the unsigned
        // difference from wrapping to a huge length.
        const QByteArray text = bytes.Bytes(start, qMin<quint64>(kNameBytes, end > start ? end - start : 0));
        const int dot = text.indexOf('.');
        // Each later match replaces the name, so the last one wins: "&name=clip.mov" gives
        // "clip.".
        name = dot >= 0 ? text.left(dot + 1) : text;
        from = start + quint64(qMax(name.size(), 1));
    }
    const int zero = name.indexOf('\0');
    return QString::fromLatin1(zero >= 0 ? name.left(zero) : name);
}

} // namespace

bool VidRecogniser::GetVidFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    uchar h[50];
    if (ctx.Aborted() || !bytes.Get(0, h, 16))
        return false;
    // Widened to 64 bits before shifting, so adding 8 to 0xFFFFFFFF does not wrap and Capped sees
    // the true sum.
    const auto le32 = [&h](int at) { return quint64(h[at]) | quint64(h[at + 1]) << 8 | quint64(h[at + 2]) << 16 | quint64(h[at + 3]) << 24; };
    if (std::memcmp(h, "RES ", 4) == 0) {
        if (std::memcmp(h + 8, "VID HEAD", 8) != 0)
            return false;
        record->Size = Capped(le32(4) + 8);
        return true;
    }
    if (std::memcmp(h, "FWS\x07", 4) == 0) {
        record->Size = Capped(le32(4) + 8);
        return true;
    }
    if (std::memcmp(h, "\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X", 16) != 0 || !bytes.Get(0, h, sizeof h))
        return false;
    const auto be32 = [&h](int at) { return quint64(h[at]) << 24 | quint64(h[at + 1]) << 16 | quint64(h[at + 2]) << 8 | quint64(h[at + 3]); };
    // AppleDouble entries are 12 bytes each and start at 26, so the second starts at 38, with its
    // offset at 42 and length at 46. Their sum is where that entry's data ends.
    record->Size = Capped(be32(42) + be32(46));
    if (ctx.infoText) {
        *ctx.infoText = QString();
        if (bytes.Matches(84, "ATTR", 4))
            *ctx.infoText = AttributeName(ctx, bytes);
    }
    return true;
}
