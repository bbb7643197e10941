#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Mamiya MEF camera RAW (big-endian TIFF whose make begins Mamiya), built-in
// type id 52. The raw image lies in IFD0's sub-directory; the file is its own
// preview.
class MefRecogniser
{
public:
    static bool GetMefFileSize(const ParserContext &ctx, tagNTDIR *record);
};
