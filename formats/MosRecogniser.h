#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Leaf MOS camera RAW, built-in type ids 65 and 100: a big-endian TIFF whose
// IFD0 points (tag 0x8606) to a chain of Leaf data blocks that starts with
// the camera profile; the third block may hold a JPEG preview. The raw image
// is IFD0's tile.
class MosRecogniser
{
public:
    // The most a file of this kind holds (80-megapixel backs write about 160 MB, with room to spare): a range that ends
    // further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(512) << 20;
    static bool GetMosFileSize(const ParserContext &ctx, tagNTDIR *record);
};
