#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// AIFF and AIFF-C audio, built-in type ids 25 and 104: sized by the form
// header; named by the copyright text and the date an annotation carries.
// Sets the skip flag when the chunks fill the form exactly.
class AiffRecogniser
{
public:
    static bool GetAiffFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
