#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// A bare stream of MPEG audio frames of any version and layer (MP2), built-in
// type ids 62 and 63: sized by walking the frames by their lengths, with the
// APE and ID3v1 tags behind them; named by the tags' title and the start
// sector. Sets the skip flag: the frames give where the stream ends.
class MpegAudioRecogniser
{
public:
    static bool GetMpegAudioFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
