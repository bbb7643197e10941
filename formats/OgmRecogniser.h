#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Ogg files that carry video (built-in type id 71): Theora, OGM "video"
// streams or a Skeleton in the first page. Sized by walking the pages to the
// first place that starts none. The name text is the title of a Vorbis
// comment header written by the Xiph library, and the library's date.
class OgmRecogniser
{
public:
    static bool GetOgmFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
