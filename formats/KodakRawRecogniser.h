#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Kodak TIFF-structured camera RAW, built-in type ids 7, 8 and 10 (variants
// 1, 3 and 2): a big-endian TIFF made by Kodak whose model begins "KODAK
// DC25" (1), "DCS Pro " (2) or "Kodak" (3). The file ends with the strip of a
// sub-directory, which is also its own preview.
class KodakRawRecogniser
{
public:
    // The most a file of this kind holds (the 14-megapixel bodies write about 30 MB, with room to spare): a range that
    // ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(128) << 20;
    static bool GetKodakRawFileSize(const ParserContext &ctx, tagNTDIR *record, int variant);
};
