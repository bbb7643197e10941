#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Uncompressed TGA images (true colour, built-in type id 88; greyscale, 89):
// no image id, no colour map, 8, 16, 24 or 32 bits a pixel. The size follows
// from the header: its 18 bytes and the pixels, and the 26-byte footer of a
// TGA 2.0 file where one stands behind them. At most 40 MiB.
class TgaRecogniser
{
public:
    static bool GetTgaFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
