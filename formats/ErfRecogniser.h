#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Epson ERF camera RAW (TIFF in either order whose image description begins
// EPSON), built-in type id 15. The maker note's entry 0x0280 locates the JPEG
// preview. The mode byte plays no part.
class ErfRecogniser
{
public:
    static bool GetErfFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
