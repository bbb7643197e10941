#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Kodak TIFF, built-in type id 9: a little-endian TIFF whose model begins
// "KODAK " and which holds a JPEG interchange stream that ends the file. No
// name text and no preview range of its own.
class KodakTiffRecogniser
{
public:
    // The most a file of this kind holds (the cameras that write it stay under 40 MB, with room to spare): a range that
    // ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(128) << 20;
    static bool GetKodakTiffFileSize(const ParserContext &ctx, tagNTDIR *record);
};
