#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// RealAudio, built-in type id 64: sized by its header's length and the
// "RaTC" chunk that follows the header and data.
class RaRecogniser
{
public:
    static bool GetRaFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
