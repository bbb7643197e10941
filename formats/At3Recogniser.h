#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Compressed RIFF WAVE audio that carries a "fact" chunk (ATRAC3, ADPCM and
// the like), built-in type id 77: sized by walking its "fact", "smpl", "LIST"
// and "data" chunks; files without a "fact" chunk are the WAV recogniser's.
// Sets the skip flag when the walk ends where the RIFF length says.
class At3Recogniser
{
public:
    static bool GetAt3FileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
