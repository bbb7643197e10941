#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Camera movies of type ids 86 and 87 (SVI): a RIFF file with a fixed
// 148-byte header in front of its chunks, whose size is the end of its last
// list, filler or index chunk (runs of FF bytes between chunks are stepped
// over 64 bytes at a time); or a container that begins "II" 8A 00, sized
// through the offsets of its entry table, whose maker block names "Sound
// Vision". Never sets the skip flag: neither road confirms the end.
class SviRecogniser
{
public:
    static bool GetSviFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
};
