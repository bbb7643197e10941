#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Header-sized files of the VID type (built-in type ids 90 and 91): "RES "
// resource files with a "VID HEAD" header, uncompressed Flash movies of
// version 7, and AppleDouble companion files (named by the "&name=" found in
// their attribute data). Every size is capped at 20 MiB.
class VidRecogniser
{
public:
    static bool GetVidFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
