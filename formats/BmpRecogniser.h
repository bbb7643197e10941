#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Windows and OS/2 bitmaps, built-in type id 19: sized from the header (at
// most 50 MiB); named by its dimensions. Sets the skip flag when the header's
// file size agrees with the size its other fields give.
class BmpRecogniser
{
public:
    static bool GetBmpFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
