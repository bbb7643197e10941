#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Pentax PEF camera RAW, built-in type id 13: a big-endian TIFF whose make
// begins PENTAX. IFD2's JPEG is the first preview and the last thing in the
// file; the Pentax maker note locates the second preview.
class PefRecogniser
{
public:
    static bool GetPefFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
