#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Nikon NEF camera RAW, built-in type ids 0 and 1: a TIFF in either order
// whose Exif maker note carries its own TIFF header and a Quality text
// beginning RAW. The maker note's preview directory gives the first preview,
// a preview sub-directory the second; the raw image lies in a sub-directory.
// With previewOnly the walk ends once the maker-note preview is known.
class NefRecogniser
{
public:
    // The most a file of this kind holds (uncompressed 14-bit files of 46-megapixel bodies are about 95 MB, with room
    // to spare): a range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(256) << 20;
    static bool GetNefFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
