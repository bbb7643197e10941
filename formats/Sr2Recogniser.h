#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Sony SR2 camera RAW (little-endian TIFF of the SONY DSC-R1), built-in type
// id 5. The raw image lies in IFD0's sub-directory; IFD0 and IFD1 carry the
// two JPEG previews. The mode byte plays no part.
class Sr2Recogniser
{
public:
    // The most a file of this kind holds (the one camera that writes it stays under 25 MB, with room to spare): a range
    // that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(64) << 20;
    static bool GetSr2FileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
