#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// GIF87a and GIF89a, built-in type id 20: sized by walking its blocks to the
// trailer; named by its dimensions. Sets the skip flag when the walk reached
// the trailer. Walks that meet an earlier hit's walk take its end.
class GifRecogniser
{
public:
    static bool GetGifFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
