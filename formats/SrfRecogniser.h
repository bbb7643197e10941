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
    // The most a file of this kind holds (the two cameras that write it stay under 25 MB, with room to spare): a range
    // that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(64) << 20;
    static bool GetSrfFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
