#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Paint Shop Pro images (built-in type id 66): the signature text, the
// version, then blocks that each begin with "~BK" and a zero byte and carry
// their length; the image ends with its last block.
class PspRecogniser
{
public:
    static bool GetPspFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
