#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// IFF ILBM pictures (built-in type id 82): walks the chunks behind the
// bitmap header to the end of the BODY chunk, which is the size; where the
// chunks walked fill the FORM chunk exactly, its end is confirmed and the
// skip flag is set. Named by the bitmap header's dimensions.
class IffRecogniser
{
public:
    static bool GetIffFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
