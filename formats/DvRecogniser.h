#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Raw DV video (built-in type id 58): a run of whole frames, 120,000 bytes
// each in the 525-line 60 Hz format and 144,000 in the 625-line 50 Hz format; the 50 Hz flag
// of each frame's header block says which. Sized by walking frame to frame
// until a frame start is missing; sets the skip flag. No name text.
class DvRecogniser
{
public:
    static bool GetDvFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
