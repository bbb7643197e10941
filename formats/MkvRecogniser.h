#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Matroska files (built-in type id 67): the EBML header, then the Segment
// element, whose size gives the file's end (64-bit, wherever the header puts
// it). A Segment of unknown size (a recording never closed) ends after the
// last whole top-level element behind its start. The name text is the title
// of the Segment's Info element.
class MkvRecogniser
{
public:
    static bool GetMkvFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
