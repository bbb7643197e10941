#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// GIF87a and GIF89a, built-in type id 20: sized by walking its blocks to the
// trailer; named by its dimensions.
class GifRecogniser
{
public:
    static bool GetGifFileSize(const ParserContext &ctx, tagNTDIR *record);
};
