#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Photoshop documents (built-in type id 54; "8BPS" version 1, and version 2,
// the large document form): steps over the colour-mode data, the image
// resources and the layer and mask section to the merged image data, whose
// length follows from the header for raw data and from the table of row byte
// counts for run-length data. Named after the group of its slices resource.
class PsdRecogniser
{
public:
    static bool GetPsdFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
