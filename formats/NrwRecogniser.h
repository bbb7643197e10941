#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Nikon NRW camera RAW, built-in type id 53: a little-endian TIFF whose
// Nikon maker note has the Quality text NRW. The maker note's preview
// directory gives the first preview; the first sub-directory's JPEG is the
// second preview and ends the file; the second sub-directory names its size.
// With previewOnly the walk ends once the maker-note preview is known.
class NrwRecogniser
{
public:
    static bool GetNrwFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
