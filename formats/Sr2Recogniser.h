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
    static bool GetSr2FileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
