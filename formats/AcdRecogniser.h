#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Audio in the Wave64 layout, built-in type id 74: sized by the file length
// in its header (the low 32 bits), at most 20 MiB.
class AcdRecogniser
{
public:
    static bool GetAcdFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
