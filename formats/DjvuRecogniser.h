#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// DjVu documents (built-in type id 79): "AT&T" and one FORM chunk, whose
// length gives the size. Named by the page size: a single page's INFO chunk,
// or for a bundled multi-page document the INFO chunk of the component that
// the second entry of its directory points at.
class DjvuRecogniser
{
public:
    static bool GetDjvuFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
