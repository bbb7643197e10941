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
    // The most a file of this kind holds (the one camera that writes it stays under 15 MB, with room to spare): a range
    // that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(64) << 20;
    static bool GetErfFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
