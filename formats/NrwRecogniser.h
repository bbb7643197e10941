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
    // The most a file of this kind holds (the compact cameras' files stay under 30 MB, with room to spare): a range
    // that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(128) << 20;
    static bool GetNrwFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
