#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Minolta MRW camera RAW, built-in type id 12: a header block "\0MRM" of
// sub-blocks, then the raw image. The "\0PRD" block's sensor size and depth
// size the file; the big-endian TIFF of the "\0TTW" block gives the maker
// text, the capture date and, through the maker note, the JPEG preview.
// With previewOnly the walk ends once the preview is known.
class MrwRecogniser
{
public:
    // The most a file of this kind holds (the cameras that wrote it (up to 8 megapixels) stay under 15 MB, with room to
    // spare): a range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(64) << 20;
    static bool GetMrwFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
