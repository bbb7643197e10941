#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Netpbm greymaps with raw pixel data ("P5", built-in type ids 84, 85 and
// 101 by the byte after the magic): the size is the text header (width,
// height and maximum grey value, with comments) plus one byte a pixel, two
// when the maximum exceeds 255. Named by its dimensions.
class PgmRecogniser
{
public:
    static bool GetPgmFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
