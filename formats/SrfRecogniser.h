#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Sony SRF camera RAW (little-endian TIFF of the SONY DSC-R1 or DSC-F828,
// without SubIFDs and DNGVersion), built-in type id 57. The raw data follows
// the maker note; a private directory holds the JPEG preview. The mode byte
// plays no part.
class SrfRecogniser
{
public:
    static bool GetSrfFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
