#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Audio in the Wave64 layout, built-in type id 74: sized by the file length
// in its header (all 64 bits of it), bounded by the range: a length that
// runs past the range's end, or past the end of the device where no range
// is given, ends there.
class AcdRecogniser
{
public:
    static bool GetAcdFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
