#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// ASF (Windows Media), built-in type ids 31 (variant 1, audio: WMA) and 33
// (variant 0, video: WMV).
//
// Walks the objects of the header: the file properties give the declared
// size, the stream properties and the codec list tell audio from video, the
// content description gives the title (or the author) the file is named by.
// The file is as long as the larger of its declared size and its header and
// data objects; without file properties it is refused. Sets the skip flag when
// the top-level objects end where the declared size says.
class AsfRecogniser
{
public:
    static bool GetAsfFileSize(const ParserContext &ctx, tagNTDIR *record, int variant, char *skipPastFile);
};
