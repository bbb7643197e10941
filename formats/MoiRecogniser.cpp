#include "formats/MoiRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint64 kHeaderBytes = 232;

quint32 Be16(const uchar *b, int at)
{
    return quint32(b[at]) << 8 | b[at + 1];
}

// "2010-03-0709:05:7": the date as the camcorder stored it, the seconds from
// the milliseconds.
QByteArray DateText(const uchar *h)
{
    return QString::asprintf("%u-%02u-%02u%02u:%02u:%u", Be16(h, 6), unsigned(h[8]), unsigned(h[9]),
                             unsigned(h[10]), unsigned(h[11]), Be16(h, 12) / 1000)
        .toLatin1();
}

} // namespace

bool MoiRecogniser::GetMoiFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    uchar h[kHeaderBytes];
    if (ctx.Aborted() || !bytes.Get(0, h, sizeof h))
        return false;
    if (h[0] != 'V' || h[1] != '6' || Be16(h, 218) != Be16(h, 230))
        return false;
    // The field counts the whole file, its own header included (a camcorder's
    // index of 320 bytes says 320).
    record->Size = quint64(h[2]) << 24 | quint64(h[3]) << 16 | quint64(h[4]) << 8 | h[5];
    QString scratch;
    QString &info = ctx.infoText ? *ctx.infoText : scratch;
    const QByteArray date = DateText(h);
    ParserHelpers::AppendCaptureDateText(info, record, date);
    if (info.endsWith(QLatin1String("()"))) {
        // A date that does not read as one is shown as stored.
        info.chop(2);
        info += QLatin1Char('(') + QString::fromLatin1(date).replace(QLatin1Char(':'), QLatin1Char('-'))
            + QLatin1Char(')');
    }
    return true;
}
