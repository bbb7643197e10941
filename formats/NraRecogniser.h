#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Chunk files of "GULP", "WPMT", "GEPM" and "BUST" chunks, built-in type ids 96
// and 97: sized by walking the chunks, at most 2 MiB of them, to the end of
// the last "GEPM" or "BUST" chunk.
class NraRecogniser
{
public:
    static bool GetNraFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
