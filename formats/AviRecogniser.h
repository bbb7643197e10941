#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// AVI ("RIFF" form "AVI "), built-in type id 32.
//
// Walks the top-level chunks of the form (lists, filler and index chunks) to
// the file's end, then over the extension forms an OpenDML file adds; a file
// whose chunks run past the device ends with it. A list or filler chunk that
// names the encoder "PotEncoder" gives a size of 0 (no find). Named by the
// frame size of the main header, height first. Sets the skip flag when the
// chunks end where the form's own length says.
class AviRecogniser
{
public:
    static bool GetAviFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
};
