#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// JPEG 2000 files in the box format (built-in type id 56): walks the boxes
// and, inside the code-stream box, the marker segments and tile parts to the
// end of the code stream and any boxes behind it. Named by the image header's
// dimensions. Sets the skip flag when the walk met the end-of-code-stream
// marker.
class Jp2Recogniser
{
public:
    static bool GetJp2FileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
