#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Sigma X3F camera RAW, built-in type id 14: "FOVb", sections, and a closing
// directory "SECd" followed at the very end of the file by its own offset.
// The first image section that holds a JPEG with an EXIF segment is the
// preview; its EXIF block gives the capture date, the camera text and, in
// the Sigma maker note, a second preview.
class X3fRecogniser
{
public:
    // The searched part of a file, from its first byte.
    static constexpr quint64 kSearchLimit = 20971520;

    static bool GetX3fFileSize(const ParserContext &ctx, tagNTDIR *record);
};
