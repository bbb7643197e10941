#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// DivX and Xvid AVI, built-in type id 70: a RIFF file whose first stream
// header names the codec "DIVX", "divx" or "xvid" (other codecs are plain AVI).
//
// Walks the top-level lists and filler chunks up to the index, which ends the
// file, then over the extension forms of an OpenDML file. Sets the skip flag
// when the chunks end where the form's own length says.
class DivxRecogniser
{
public:
    static bool GetDivxFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
};
