#include "formats/WavRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/SectorWindow.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// Chunks looked at behind the format chunk: a WAVE file holds a handful.
constexpr int kMaxChunks = 32;
constexpr qint64 kMaxInfoText = 256;

// The text of a sub-chunk whose data starts at `at` in the window: up to its
// first zero byte, at most 256 bytes, no further than the sub-chunk's length
// and the window.
QByteArray SubChunkText(const ByteCursor &c, qint64 at)
{
    const qint64 declared = qint64(c.U32Or(at - 4, false));
    const qint64 n = qMin(qMin(declared, kMaxInfoText), qint64(c.Size()) - at);
    return n > 0 ? ParserHelpers::TextUpToZero(c.Copy(at, n)) : QByteArray();
}

// The name text of the INFO list whose "LIST" chunk starts at file position
// `list`: with the artist first, the product that follows it (or else the
// artist); otherwise the first sub-chunk's text.
QString InfoText(const ParserContext &ctx, quint64 list)
{
    SectorWindow w(ctx);
    if (w.Load(list, 2 * quint64(ctx.sectorSize)) <= 0)
        return QString();
    const ByteCursor &c = w.Cursor();
    const qint64 o = w.Offset(list);
    if (!c.Matches(o + 12, "IART", 4))
        return QString::fromLatin1(SubChunkText(c, o + 20));
    // The next sub-chunk is looked for behind one pad byte, whatever the
    // artist's length.
    const qint64 next = o + 20 + qint64(c.U32Or(o + 16, false)) + 1;
    if (!c.Has(next, 8))
        return QString();
    return QString::fromLatin1(SubChunkText(c, c.Matches(next, "IPRD", 4) ? next + 8 : o + 20));
}

} // namespace

bool WavRecogniser::GetWavFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record || ctx.Aborted())
        return false;
    *record = tagNTDIR();
    SectorWindow head(ctx);
    const quint64 window = 2 * quint64(ctx.sectorSize);
    if (head.Load(0, window) <= 0)
        return false;
    const ByteCursor &c = head.Cursor();
    if (!c.Matches(0, "RIFF", 4) || !c.Matches(8, "WAVE", 4) || !c.Matches(12, "fmt ", 4))
        return false;
    const quint64 formatLength = c.U32Or(16, false);
    if (formatLength + 24 >= window)
        return false;
    const quint64 size = quint64(c.U32Or(4, false)) + 8;
    const quint32 byteRate = c.U32Or(28, false);
    QString played = byteRate ? ParserHelpers::FormatDuration(quint32(size / byteRate)) : QString();

    FileBytes bytes(ctx);
    QString text;
    bool tiled = false; // the chunks end exactly where the RIFF length says
    quint64 pos = formatLength + 20;
    for (int n = 0; n < kMaxChunks && pos < size && !ctx.Aborted(); ++n) {
        char id[4];
        quint32 length = 0;
        if (!bytes.Get(pos, id, 4) || !bytes.U32(pos + 4, false, length))
            break;
        const quint64 next = pos + 8 + length;
        const auto is = [&id](const char *type) { return std::memcmp(id, type, 4) == 0; };
        if (is("fact"))
            return false;
        if (is("LIST") && bytes.Matches(pos + 8, "INFO", 4)) {
            text = InfoText(ctx, pos);
            tiled = next == size || next + (length & 1) == size;
            break;
        }
        if (!is("data") && !is("smpl") && !is("LIST"))
            break;
        pos = next;
        tiled = pos == size;
    }
    record->Size = size;
    if (ctx.infoText) {
        played.replace(QLatin1Char(':'), QLatin1Char('-'));
        *ctx.infoText = text + played;
    }
    if (skipPastFile && tiled)
        *skipPastFile = 1;
    return true;
}
