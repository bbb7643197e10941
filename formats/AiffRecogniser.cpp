#include "formats/AiffRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/SectorWindow.h"
#include "formats/tagNTDIR.h"

namespace {

// The annotation's date: 20 bytes from its eleventh character.
constexpr qint64 kDateOffset = 18;
constexpr qint64 kDateBytes = 20;
constexpr qint64 kMaxCopyright = 23;
// Chunks followed in search of the form's end: a file holds a handful.
constexpr int kMaxChunks = 64;

// True when the chunks from the first one fill the form to `size` exactly.
bool ChunksFillForm(const ParserContext &ctx, quint64 size)
{
    FileBytes bytes(ctx);
    quint64 pos = 12;
    for (int n = 0; n < kMaxChunks && pos < size && !ctx.Aborted(); ++n) {
        quint32 length = 0;
        if (!bytes.U32(pos + 4, true, length))
            return false;
        // An odd length is followed by a pad byte: a chunk of 5 bytes at 12 leads to 12 + 8 + 5 +
        // 1 = 26.
        pos += 8 + quint64(length) + (length & 1);
    }
    return pos == size;
}

} // namespace

bool AiffRecogniser::GetAiffFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    SectorWindow head(ctx);
    if (head.Load(0, 2 * quint64(ctx.sectorSize)) <= 0 || ctx.Aborted())
        return false;
    const ByteCursor &c = head.Cursor();
    if (!c.Matches(0, "FORM", 4))
        return false;
    bool recognised = false, haveDate = false, haveCopyright = false;
    quint64 size = 0;
    QByteArray date, copyright;
    for (qint64 p = 8; c.Has(p, 4) && !ctx.Aborted(); p += 2) {
        if (c.Matches(p, "AIFF", 4) || c.Matches(p, "AIFC", 4)) {
            // The form's length leaves out its own first 8 bytes, so a stored 46 gives 54.
            size = quint64(c.U32Or(4, true)) + 8;
            recognised = true;
        } else if (c.Matches(p, "ANNO", 4) && c.Has(p, 40)) {
            date = c.Copy(p + kDateOffset, kDateBytes).replace('-', ':');
            haveDate = true;
        } else if (c.Matches(p, "(c) ", 4) && c.Has(p, 8)) {
            // The copy is bounded by the stated length, by 23 bytes and by what the window still
            // holds, which the Has check keeps from going negative.
            const qint64 n = qMin(qMin<qint64>(c.U32Or(p + 4, true), kMaxCopyright), qint64(c.Size()) - p - 8);
            copyright = ParserHelpers::TextUpToZero(c.Copy(p + 8, n));
            haveCopyright = true;
        }
    }
    if (!recognised)
        return false;
    record->Size = size;
    if (ctx.infoText) {
        QString &info = *ctx.infoText;
        info = haveCopyright ? QString::fromLatin1(copyright) : QString();
        if (haveDate)
            ParserHelpers::AppendCaptureDateText(info, record, date);
    }
    if (skipPastFile && ChunksFillForm(ctx, size))
        *skipPastFile = 1;
    return true;
}
