#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Sound banks marked "ElecbyteSnd" and single ".snd" sounds, built-in type ids
// 98, 99 and 103: sized by walking the bank's entries (a 16-byte entry header
// in front of a RIFF file each), at most 20 MiB of them. Sets the skip flag
// once an entry was walked.
class SndRecogniser
{
public:
    static bool GetSndFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
