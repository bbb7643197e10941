#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Olympus ORF camera RAW, built-in type id 4: a TIFF-structured file beginning
// "II" or "MM" (whatever its bytes 2 and 3) whose make begins OLYMPUS. IFD0's
// strips hold the raw image; the maker note's thumbnail is the first preview,
// IFD1's JPEG (or a preview record under the maker note) the second.
class OrfRecogniser
{
public:
    // The most a file of this kind holds (high-resolution shots of 80 megapixels are about 110 MB, with room to spare):
    // a range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(256) << 20;
    static bool GetOrfFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
