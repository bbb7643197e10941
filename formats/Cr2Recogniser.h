#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Canon CR2 camera RAW, built-in type id 3: a little-endian TIFF with "CR"
// version 2.0 at byte 8 and the raw directory's offset at byte 12. IFD0's
// strip is the first preview and IFD1's JPEG the second; the file ends with
// the raw strip, or further with the data block the maker note points to and
// a trailing "CANON " block. Recognised on its header alone.
class Cr2Recogniser
{
public:
    // The most a file of this kind holds (50-megapixel bodies write about 65 MB, with room to spare): a range that ends
    // further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(256) << 20;
    static bool GetCr2FileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
