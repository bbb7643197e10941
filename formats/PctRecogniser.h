#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// PICT pictures holding a QuickTime JPEG image (built-in type id 69): the
// 86-byte image description of codec "jpeg" ends its size field with the
// 'V' at 139; the size follows from the compressed data's length at 64.
class PctRecogniser
{
public:
    static bool GetPctFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
