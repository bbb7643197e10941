#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// IFF files of form type "RPS2" (built-in type id 26): the size is the FORM
// chunk's length and its 8-byte chunk header.
class RpsRecogniser
{
public:
    static bool GetRpsFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
