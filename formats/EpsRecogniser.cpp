#include "formats/EpsRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/HeaderWindow.h"
#include "formats/SectorWindow.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <QString>

namespace {

// The size a text file is taken to have when its end is not found (and an
// EPSF-2.0 file's, which has no end line to look for); the end lines are
// looked for to the end of the range.
constexpr quint64 kGuessedSize = 20971520;
constexpr quint64 kEpsf12GuessedSize = kGuessedSize - 8;
constexpr int kMaxTextChars = 128;
// Sections, data blocks and gradients stepped over at most.
constexpr int kMaxSections = 1 << 16;
constexpr quint64 kMaxCountDigits = 15;
constexpr quint64 NotFound = ParserContext::NotFound;

// Where the end search of a text file came out (a device byte, NotFound when
// no end line was found), by the device byte of each place it went on from.
struct EpsEnd
{
    quint64 end = 0;
};

// What the scan keeps for EPS hits: the end searches.
struct EpsScan
{
    WalkMemo<EpsEnd> ends;
};

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// The text of a comment from the start of `raw`: up to the first of `stops`
// or a line end, at most 128 characters; a leading blank or opening
// parenthesis is dropped, and the closing one with it.
QString CommentText(const QByteArray &raw, std::initializer_list<const char *> stops)
{
    qsizetype end = qMin<qsizetype>(raw.size(), kMaxTextChars + 1);
    for (const char *stop : stops) {
        const qsizetype at = raw.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    for (qsizetype i = 0; i < end; ++i)
        if (IsLineEnd(raw[i]))
            end = i;
    QByteArray text = raw.left(end);
    const bool parenthesised = text.startsWith('(') || text.startsWith(" (");
    if (text.startsWith(' ') || text.startsWith('('))
        text.remove(0, 1);
    if (text.startsWith('(') && parenthesised)
        text.remove(0, 1);
    text = text.trimmed();
    if (parenthesised && text.endsWith(')'))
        text.chop(1);
    return QString::fromLatin1(text.left(kMaxTextChars));
}

// Searches of one text file.
class EpsText
{
public:
    explicit EpsText(const ParserContext &ctx) : m_ctx(ctx), m_bytes(ctx), m_limit(ctx.BytesLeft()) {}

    quint64 Limit() const { return m_limit; }
    quint64 Find(const char *needle, quint64 from, quint64 to) const
    {
        return m_ctx.Find(from, qMin(to, m_limit), QByteArray(needle));
    }
    // A comment that begins a line, from `from` on.
    quint64 FindLine(const char *comment, quint64 from, quint64 to) const;
    quint64 End(quint64 from);
    quint64 Step(quint64 pos, quint64 &end);

private:
    quint64 StepOverData(quint64 at);
    quint64 StepOverDocument(quint64 from);
    quint64 StepOverSetup(quint64 from);
    quint64 StepOverNonPrinting(quint64 from);
    quint64 AfterLine(quint64 eof, quint64 markerBytes);

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    quint64 m_limit;
};

quint64 EpsText::FindLine(const char *comment, quint64 from, quint64 to) const
{
    if (from == 0 || from >= to)
        return NotFound;
    const QByteArray tail(comment);
    const quint64 lf = m_ctx.Find(from - 1, qMin(to, m_limit), "\n" + tail);
    const quint64 cr = m_ctx.Find(from - 1, qMin(to, m_limit), "\r" + tail);
    const quint64 at = qMin(lf, cr);
    return at == NotFound ? NotFound : at + 1;
}

// Past the comment line at `at` and the data it counts.
quint64 EpsText::StepOverData(quint64 at)
{
    const QByteArray line = m_bytes.Bytes(at + 12, qMin<quint64>(64, m_limit - qMin(m_limit, at + 12)));
    qsizetype i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    quint64 count = 0;
    qsizetype digits = 0;
    for (; i < line.size() && digits < qsizetype(kMaxCountDigits) && line[i] >= '0' && line[i] <= '9'; ++i, ++digits)
        count = count * 10 + quint64(line[i] - '0');
    // The data begins on the next line.
    const quint64 lineEnd = m_ctx.Find(at + 12, m_limit, "\n");
    const quint64 dataStart = lineEnd == NotFound ? at + 12 : lineEnd + 1;
    return dataStart + count;
}

// Past the embedded document whose contents begin at `from`, and the
// documents nested in it; NotFound when one runs past the window.
quint64 EpsText::StepOverDocument(quint64 from)
{
    int depth = 1;
    for (int i = 0; i < kMaxSections && !m_ctx.Aborted(); ++i) {
        const quint64 end = FindLine("%%EndDocument", from, m_limit);
        if (end == NotFound)
            return NotFound;
        const quint64 inner = FindLine("%%BeginDocument", from, end);
        if (inner != NotFound) {
            ++depth;
            from = inner + 15;
        } else if (--depth == 0) {
            return end + 13;
        } else {
            from = end + 13;
        }
    }
    return NotFound;
}

quint64 EpsText::StepOverNonPrinting(quint64 from)
{
    for (int i = 0; i < kMaxSections && !m_ctx.Aborted(); ++i) {
        const quint64 end = Find("End_NonPrinting", from, m_limit);
        const quint64 gradient = Find("_BeginGradient", from, end == NotFound ? m_limit : end);
        if (gradient == NotFound)
            return end == NotFound ? NotFound : end + 16;
        // Hex lines of a gradient hold no marker: its end is the next one.
        const quint64 gradientEnd = Find("_EndGradient", gradient + 15, m_limit);
        if (gradientEnd == NotFound)
            return NotFound;
        from = gradientEnd + 13;
    }
    return NotFound;
}

// Past the setup section whose contents begin at `from`; NotFound when it
// runs past the window.
quint64 EpsText::StepOverSetup(quint64 from)
{
    for (int i = 0; i < kMaxSections && !m_ctx.Aborted(); ++i) {
        const quint64 end = FindLine("%%EndSetup", from, m_limit);
        const quint64 part = Find("Begin_NonPrinting", from, end == NotFound ? m_limit : end);
        if (part == NotFound)
            return end == NotFound ? NotFound : end + 11;
        from = StepOverNonPrinting(part + 18);
        if (from == NotFound)
            return NotFound;
    }
    return NotFound;
}

// The end of the line that holds the marker at `eof`.
quint64 EpsText::AfterLine(quint64 eof, quint64 markerBytes)
{
    quint64 end = eof + markerBytes;
    quint8 b = 0;
    if (m_bytes.U8(end, b) && b == '\r')
        ++end;
    if (m_bytes.U8(end, b) && b == '\n')
        ++end;
    return end;
}

// The size of an EPSF-3.0 file: the "%%EOF" line that no counted data block,
// embedded document or setup section holds; NotFound when there is none
// before the end of the range.
quint64 EpsText::End(quint64 pos)
{
    // Files that share their tail (a search that reaches a place an earlier
    // one went on from) share their end.
    WalkTrail<EpsEnd> trail(m_ctx.Slot<EpsScan>().ends);
    const quint64 origin = m_ctx.DeviceByte(0);
    quint64 end = NotFound;
    for (int i = 0; i < kMaxSections; ++i) {
        if (m_ctx.Aborted())
            return NotFound; // not remembered: the search did not end
        if (const EpsEnd *known = trail.Step(m_ctx.DeviceByte(pos))) {
            end = known->end == NotFound ? NotFound : known->end - qMin(known->end, origin);
            break;
        }
        const quint64 next = Step(pos, end);
        if (next == NotFound)
            break;
        pos = qMax(next, pos + 1);
    }
    trail.Finish(EpsEnd{end == NotFound ? NotFound : origin + end});
    return end;
}

// One step of the end search from `pos`: the place to go on from, or
// NotFound with the file's end in `end` (NotFound when there is no end line).
quint64 EpsText::Step(quint64 pos, quint64 &end)
{
    end = NotFound;
    const quint64 eof = FindLine("%%EOF", pos, m_limit);
    const quint64 stop = eof == NotFound ? m_limit : eof;
    const quint64 data = FindLine("%%BeginData:", pos, stop);
    const quint64 setup = FindLine("%%BeginSetup", pos, qMin(stop, data));
    // An embedded file (a placed EPS) has an end line of its own.
    const quint64 document = FindLine("%%BeginDocument", pos, qMin(stop, qMin(data, setup)));
    quint64 next = NotFound;
    if (document != NotFound)
        next = StepOverDocument(document + 15);
    else if (data != NotFound && (setup == NotFound || data < setup))
        next = StepOverData(data);
    else if (setup != NotFound)
        next = StepOverSetup(setup + 13);
    else if (eof != NotFound)
        end = AfterLine(eof, 5);
    return next != NotFound && next < m_limit ? next : NotFound;
}

// Sizes a file with the binary header: the end of its last section.
bool SizeFromPreviewHeader(const ParserContext &ctx, const ByteCursor &c, tagNTDIR *record, char *skipPastFile)
{
    quint32 fields[6] = {};
    for (int i = 0; i < 6; ++i)
        if (!c.U32(4 + 4 * i, false, fields[i]))
            return false;
    const quint64 psOffset = fields[0], psLength = fields[1];
    if (psOffset < 30 || psLength == 0)
        return false;
    quint64 size = psOffset + psLength;
    for (int k = 2; k < 6; k += 2) // metafile, then TIFF preview
        if (fields[k + 1] != 0)
            size = qMax(size, quint64(fields[k]) + fields[k + 1]);
    // Title: in the ten sectors from the PostScript section's start.
    const quint64 window = 10 * quint64(ctx.sectorSize);
    const quint64 title = ctx.Find(psOffset, psOffset + window, QByteArrayLiteral("%%Title: "));
    if (title != NotFound) {
        const quint64 from = title + 8;
        const quint64 windowEnd = psOffset / ctx.sectorSize * ctx.sectorSize + window;
        SectorWindow win(ctx);
        if (win.Load(from, kMaxTextChars + 1) > 0) {
            const qint64 at = win.Offset(from);
            const qint64 n = qMin(qMin<qint64>(kMaxTextChars + 1, win.Valid() - at), qint64(windowEnd - from));
            const QString text = CommentText(win.Cursor().Copy(at, qMax<qint64>(n, 0)), {".EPS", ".eps"});
            if (!text.isEmpty() && ctx.infoText)
                *ctx.infoText = text;
        }
    }
    record->Size = size;
    // The PostScript section where the header puts it confirms the header.
    FileBytes bytes(ctx);
    if (skipPastFile && bytes.Matches(psOffset, "%!PS-Adobe", 10))
        *skipPastFile = 1;
    return true;
}

} // namespace

bool EpsRecogniser::ReadEpsTitle(const ParserContext &ctx, quint64 offset)
{
    SectorWindow win(ctx);
    if (win.Load(offset, 2 * quint64(ctx.sectorSize)) <= 0)
        return false;
    const ByteCursor &c = win.Cursor();
    const qint64 start = win.Offset(offset);
    const QByteArray all = c.Copy(0, qint64(c.Size()));
    const qsizetype title = all.indexOf("%%Title:", start);
    const qsizetype date = all.indexOf("%%CreationDate:", start);
    QString text;
    if (title >= 0)
        text = CommentText(all.mid(title + 8), {"%%", ".EPS", ".eps", ".ai", ".AI"});
    if (text.isEmpty() && date >= 0)
        text = CommentText(all.mid(date + 15), {"%%"});
    if (text.isEmpty())
        return false;
    if (ctx.infoText)
        *ctx.infoText = text;
    return true;
}

quint64 EpsRecogniser::FindEpsEnd(const ParserContext &ctx, quint64 offset)
{
    EpsText text(ctx);
    const quint64 end = text.End(offset + 14);
    return end != NotFound ? end : qMin(kGuessedSize, ctx.BytesLeft());
}

bool EpsRecogniser::GetEpsFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    HeaderWindow head(ctx);
    if (!head.Open(record))
        return false;
    const ByteCursor &c = head.Cursor();
    if (c.Matches(0, "\xC5\xD0\xD3\xC6", 4))
        return SizeFromPreviewHeader(ctx, c, record, skipPastFile);
    if (!c.Matches(0, "%!PS-Adobe", 10) || !c.Matches(15, "EPSF", 4))
        return false;
    if (c.Matches(15, "EPSF-1.2", 8)) {
        ReadEpsTitle(ctx, 15);
        EpsText text(ctx);
        const quint64 showpage = text.Find("showpage", 15, text.Limit());
        const quint64 eof = text.Find("%%EOF", 15, showpage == NotFound ? text.Limit() : showpage);
        record->Size = showpage != NotFound && (eof == NotFound || showpage < eof) ? showpage + 11
            : eof != NotFound                                                    ? eof + 8
                                                                                 : kEpsf12GuessedSize;
    } else if (c.Matches(15, "EPSF-2.0", 8)) {
        ReadEpsTitle(ctx, 15);
        record->Size = kGuessedSize;
    } else if (c.Matches(15, "EPSF-3.0", 8)) {
        ReadEpsTitle(ctx, 24);
        record->Size = FindEpsEnd(ctx, 24);
    }
    return true;
}
