#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// DSS dictation audio, built-in type id 80: a 1536-byte header, then 512-byte
// blocks marked by 0xFF in their fourth byte; sized by the run of marked
// blocks, at most 20 MiB.
class DssRecogniser
{
public:
    static bool GetDssFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
