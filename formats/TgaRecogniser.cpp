#include "formats/TgaRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/HeaderWindow.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint64 kMaxTgaSize = 41943040;
constexpr quint64 kHeaderBytes = 18;
constexpr quint64 kFooterBytes = 26;
// The footer of a TGA 2.0 file ends with this signature, a full stop and a zero.
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";
// The extension area of a TGA 2.0 file: its first field is its own size.
constexpr quint16 kExtensionBytes = 495;

bool IsPixelDepth(quint8 bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The end of a TGA 2.0 footer that stands right behind the pixels, or behind
// an extension area that starts there (the footer's first field then points
// at it); 0 when there is none.
quint64 FooterEnd(const ParserContext &ctx, quint64 pixelsEnd)
{
    FileBytes bytes(ctx);
    const QByteArray signature(kFooterSignature, sizeof kFooterSignature);
    quint16 extensionSize = 0;
    const bool extension = bytes.U16(pixelsEnd, false, extensionSize) && extensionSize == kExtensionBytes;
    for (const quint64 footer : {pixelsEnd, pixelsEnd + kExtensionBytes}) {
        if (footer + kFooterBytes > kMaxTgaSize)
            break;
        if (bytes.Bytes(footer + 8, sizeof kFooterSignature) != signature)
            continue;
        if (footer == pixelsEnd || (extension && bytes.U32Or(footer, false) == pixelsEnd))
            return footer + kFooterBytes;
    }
    return 0;
}

} // namespace

bool TgaRecogniser::GetTgaFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    HeaderWindow head(ctx);
    if (!head.Open(record))
        return false;
    const ByteCursor &c = head.Cursor();
    static const char kTrueColour[8] = {0, 0, 2, 0, 0, 0, 0, 0};
    static const char kGreyscale[8] = {0, 0, 3, 0, 0, 0, 0, 0};
    if (!c.Matches(0, kTrueColour, 8) && !c.Matches(0, kGreyscale, 8))
        return false;
    const quint8 bits = c.U8Or(16);
    if (!IsPixelDepth(bits))
        return false;
    const quint64 width = c.U16Or(12, false);
    const quint64 height = c.U16Or(14, false);
    // Both at most 65535: the product cannot overflow 64 bits.
    const quint64 pixels = width * height * bits / 8;
    if (pixels == 0)
        return false;
    quint64 size = kHeaderBytes + pixels;
    const quint64 footerEnd = FooterEnd(ctx, size);
    if (footerEnd)
        size = footerEnd;
    record->Size = qMin(size, kMaxTgaSize);
    // A footer standing exactly where the pixels end confirms the header.
    if (skipPastFile && footerEnd)
        *skipPastFile = 1;
    return true;
}
