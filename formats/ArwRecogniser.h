#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Sony ARW camera RAW (little-endian TIFF with SubIFDs and the make SONY,
// other than the SR2 and SRF models), built-in type id 6. The raw size comes
// from the Minolta-style maker note inside the Sony one when there is one,
// else from the raw sub-directory's strip; IFD0 and IFD1 carry the previews.
// The mode byte plays no part.
class ArwRecogniser
{
public:
    // The most a file of this kind holds (uncompressed 61-megapixel files are about 125 MB, with room to spare): a
    // range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(256) << 20;
    static bool GetArwFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
