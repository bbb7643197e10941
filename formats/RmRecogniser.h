#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// RealMedia files (built-in type id 59): a chain of top-level chunks (id, u32
// big-endian size) walked to the index or metadata chunk, which fixes the
// file's end; a file written without one ends with its data chunk's packets
// when they are all there; any other file is refused. The name text is the
// duration from the properties chunk ("hh-mm-ss") and the last creation or
// modification date found in the media properties.
class RmRecogniser
{
public:
    static bool GetRmFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
