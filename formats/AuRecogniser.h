#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Sun/NeXT AU audio, built-in type id 29: sized by its header's data offset
// and data length; an unknown length (all ones) runs on for at most 20 MiB.
class AuRecogniser
{
public:
    static bool GetAuFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
