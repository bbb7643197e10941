/*
 * Sizes a document from the length in its header and, where a page's INFO chunk is found, adds the
 * page dimensions to the info text. The dimensions are optional: failing to find them changes
 * neither the size nor the result.
 */
#include "formats/DjvuRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/HeaderWindow.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint16 kMaxDimension = 9999;
// The directory's flags byte: set for a bundled document, whose components
// it lists by offset.
constexpr quint8 kBundled = 0x80;

} // namespace

bool DjvuRecogniser::GetDjvuFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    HeaderWindow head(ctx);
    if (!head.Open(record))
        return false;
    const ByteCursor &c = head.Cursor();
    quint32 length = 0;
    if (!c.Matches(0, "AT&T", 4) || !c.U32(8, true, length))
        return false;
    // The length counts from byte 12, behind its own field, so 1000 gives 1012; it is widened
    // before the addition so that it cannot wrap.
    const quint64 size = quint64(length) + 12;
    quint16 width = 0, height = 0;
    if (c.Matches(12, "DJVMDIRM", 8) && (c.U8Or(24) & kBundled)) {
        // The component's own FORM header, then its INFO chunk.
        FileBytes bytes(ctx);
        const quint64 component = c.U32Or(31, true);
        // The component must start behind the directory fields read here, and its height, which
        // ends at byte 24, must lie within the document.
        if (component >= 32 && component + 24 <= size && bytes.Matches(component + 12, "INFO", 4)) {
            bytes.U16(component + 20, true, width);
            bytes.U16(component + 22, true, height);
        }
    } else if (c.Matches(12, "DJVUINFO", 8)) {
        width = c.U16Or(24, true);
        height = c.U16Or(26, true);
    }
    record->Size = size;
    record->Preview1Length = quint32(size);
    if (width >= 1 && width <= kMaxDimension && height >= 1 && height <= kMaxDimension && ctx.infoText)
        ParserHelpers::AppendDimensionText(*ctx.infoText, width, height);
    return true;
}
