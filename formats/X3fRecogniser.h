#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Sigma X3F camera RAW, built-in type id 14: "FOVb", sections, and a closing
// directory "SECd" followed at the very end of the file by its own offset.
// The directory is searched for from the header to the end of the range (at
// most kMaxFileBytes on): the first one whose last word points back at it
// from this header's file ends the file. The first image section that holds
// a JPEG with an EXIF segment is the preview; its EXIF block gives the
// capture date, the camera text and, in the Sigma maker note, a second
// preview.
class X3fRecogniser
{
public:
    // The most a file of this kind holds (multi-shot files of the last bodies reach several hundred MB, with room to
    // spare): a range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(1024) << 20;

    static bool GetX3fFileSize(const ParserContext &ctx, tagNTDIR *record);
};
