/*
 * Sizes an AJP file by stepping through its fixed-size records until one begins with no known
 * keyword. Walk results are kept in the context's slot by device position, so a walk that reaches
 * a position with a stored result takes over that end instead of reading on. Positions therefore
 * change between file offsets, used for reading, and device bytes, used for storing. After the
 * walk, the size and the name text are worked out relative to this file's start.
 */
#include "formats/AjpRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <QString>

#include <cstring>

namespace {

constexpr quint64 kRecordBytes = 712;
constexpr quint64 kWindow = 20971520;
constexpr quint64 kImageTextAt = 132;
constexpr int kMaxTextBytes = 128;
// The longest keyword.
constexpr quint64 kKeywordBytes = 11;

// In the order they are tried: a record matches the first keyword it begins
// with ("FixNetscape" matches "Fix", "Inter" matches "In").
const char *const kKeywords[] = {
    "Width", "Height", "Res", "Image", "Link", "Status", "Flip", "Tiles", "Frame", "Pause", "Extra", "Shading",
    "Back", "MemDelay", "Task", "MinSYNC", "Fix", "NoJava", "Over", "Reg", "Menu", "Icon", "Auto", "In",
    "Out", "Text", "Scroll", "Border", "Sel", "Filter", "Char", "Float", "Wind", "Wave", "Perspective", "Far",
    "Half", "YOffset", "RotX", "RotY", "RotZ", "Light", "LInte", "Inter", "Clear", "FixNetscape"};

// The keyword a record begins with, or null.
const char *KeywordAt(FileBytes &bytes, quint64 pos)
{
    char head[kKeywordBytes] = {};
    // Retries with one byte fewer each time, so a record cut off by the end of the data can still
    // match a short keyword such as In.
    for (quint64 n = kKeywordBytes; n > 0; --n)
        if (bytes.Get(pos, head, n))
            break;
    for (const char *k : kKeywords)
        if (std::strncmp(head, k, std::strlen(k)) == 0)
            return k;
    return nullptr;
}

// Where a record walk ended: the device byte past its last keyword record,
// and the device byte of the first Image record's text (0: none).
struct AjpEnd
{
    quint64 end = 0;
    quint64 imageText = 0;
};

struct AjpScan
{
    WalkMemo<AjpEnd> walks;
};

void TakeImageText(const ParserContext &ctx, FileBytes &bytes, quint64 at)
{
    QByteArray text;
    for (quint64 i = 0; i < kMaxTextBytes && at + i < kWindow; ++i) {
        quint8 b = 0;
        if (ctx.Aborted() || !bytes.U8(at + i, b) || b == 0)
            break;
        text += char(b);
    }
    if (ctx.infoText)
        *ctx.infoText = QString::fromLatin1(text);
}

} // namespace

bool AjpRecogniser::GetAjpFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    FileBytes bytes(ctx);
    if (!bytes.Matches(0, "A J P 1 ", 8))
        return false;
    WalkTrail<AjpEnd> trail(ctx.Slot<AjpScan>().walks);
    AjpEnd out;
    for (quint64 pos = kRecordBytes; pos < kWindow; pos += kRecordBytes) {
        if (ctx.Aborted())
            break;
        if (const AjpEnd *known = trail.Step(ctx.DeviceByte(pos))) {
            if (known->end) {
                out.end = known->end;
                // An Image record met earlier in this walk comes before the one the stored walk
                // found.
                if (!out.imageText)
                    out.imageText = known->imageText;
            }
            break;
        }
        const char *keyword = KeywordAt(bytes, pos);
        if (!keyword)
            break;
        if (!out.imageText && std::strcmp(keyword, "Image") == 0)
            out.imageText = ctx.DeviceByte(pos + kImageTextAt);
        // The whole record counts once its keyword matches: records at 712 and 1424 give an end
        // 2136 bytes into the file.
        out.end = ctx.DeviceByte(pos + kRecordBytes);
    }
    // An aborted walk may have stopped too early, so its end must not be stored for later walks.
    if (!ctx.Aborted())
        trail.Finish(out);
    const quint64 origin = ctx.DeviceByte(0);
    // With no keyword record the end is still 0, so a bare header is refused.
    if (out.end <= origin)
        return false;
    record->Size = out.end - origin;
    if (out.imageText > origin)
        TakeImageText(ctx, bytes, out.imageText - origin);
    if (skipPastFile)
        *skipPastFile = 1;
    return true;
}
