#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// MOI files (built-in type id 72), the index files a camcorder writes beside
// its clips: "V6", the file size less 2 and the recording date in a fixed
// header whose two check values (at 218 and 230) agree. The name text is the
// recording date.
class MoiRecogniser
{
public:
    static bool GetMoiFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
