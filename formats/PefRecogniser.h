#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Pentax PEF camera RAW, built-in type id 13: a big-endian TIFF whose make
// begins PENTAX. IFD2's JPEG is the first preview and the last thing in the
// file; the Pentax maker note locates the second preview.
class PefRecogniser
{
public:
    // The most a file of this kind holds (pixel-shift and medium-format files reach about 200 MB, with room to spare):
    // a range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(512) << 20;
    static bool GetPefFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
