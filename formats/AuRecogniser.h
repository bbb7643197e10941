#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Sun/NeXT AU audio, built-in type id 29: sized by its header's data offset
// and data length (added in 32 bits).
class AuRecogniser
{
public:
    static bool GetAuFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
