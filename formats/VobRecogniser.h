#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// DVD video objects (built-in type id 73): a chain of MPEG-2 packs and
// packets walked from a pack start until the chain breaks; found when at
// least one packet lies on it, with the walked length as size and the skip
// flag set. No name text. Walks are remembered for the scan, so a hit whose
// walk meets an earlier one takes its end.
class VobRecogniser
{
public:
    static bool GetVobFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
