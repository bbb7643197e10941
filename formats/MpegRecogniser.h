#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// MPEG program streams with MPEG-1 system packs (built-in type id 47) and
// MPEG video elementary streams (type id 48). A program stream is sized by
// walking its start codes (MpegProgramWalk) and sets the skip flag when the
// walk ended on its structure; an elementary stream ends at its last sequence
// end code (a chain of sequences joined end to start), searched for to the
// end of the range, 0 bytes when there is none. No name text.
class MpegRecogniser
{
public:
    static bool GetMpegFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
