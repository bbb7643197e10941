#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Kodak TIFF, built-in type id 9: a little-endian TIFF whose model begins
// "KODAK " and which holds a JPEG interchange stream that ends the file. No
// name text and no preview range of its own.
class KodakTiffRecogniser
{
public:
    static bool GetKodakTiffFileSize(const ParserContext &ctx, tagNTDIR *record);
};
