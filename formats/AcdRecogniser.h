#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Audio in the Wave64 layout, built-in type id 74: sized by the file length
// in its header (all 64 bits of it).
class AcdRecogniser
{
public:
    static bool GetAcdFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
