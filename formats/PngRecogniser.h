#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// PNG, built-in type id 21: sized by its chunks up to the end of the image
// data; named by its creation time, source text and dimensions. Sets the skip
// flag when the chunks behind the image data lead to the end chunk.
class PngRecogniser
{
public:
    static bool GetPngFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
