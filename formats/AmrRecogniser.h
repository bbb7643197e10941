#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// AMR and AMR-WB speech, built-in type id 76: sized by walking the frames of
// the mode its first frame names (frames of one mode have one size), at most
// 20 MiB.
class AmrRecogniser
{
public:
    static bool GetAmrFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
