#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// RIFF WAVE audio without a "fact" chunk (PCM), built-in type id 22: sized by
// its RIFF length; named by the text of its INFO list (the product, else the
// artist, else the first text) and its playing time. A WAVE file with a
// "fact" chunk belongs to the ATRAC3 recogniser. Sets the skip flag when the
// chunks fill the RIFF length exactly.
class WavRecogniser
{
public:
    static bool GetWavFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
