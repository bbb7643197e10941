#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Core Audio Format, built-in type id 78: sized by walking its chunks to the
// end of the audio data and over the chunks that follow it (the packet table
// of compressed audio); named by the playing time its packet table gives.
class CafRecogniser
{
public:
    static bool GetCafFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
