#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// MP3 (MPEG-1 and MPEG-2 Layer III), built-in type ids 23, 24, 102, 105 and
// 106: an ID3v2 tag in front, then frames of one stream, each looked for
// where the last one ended (a byte or two of slack, a few hundred bytes of
// junk between frames), or one Xing header that gives the audio's length;
// APE and ID3v1 tags behind. Named by the tags' title, the playing time and
// the start sector. Files of 512 KiB or less are refused. Sets the skip flag
// when frames were walked to the end; a file sized by its Xing header sets it
// only when a tag stands where the header says the audio ends.
class Mp3Recogniser
{
public:
    static bool GetMp3FileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
