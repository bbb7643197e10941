#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Canon CRW camera RAW (CIFF heaps), built-in type id 2: "II", the header
// length, "HEAPCCDR". The record table that closes the file is found from the
// image-properties records that come before it: the record tagged 0x1031 with
// length 34 is searched for, and the records after it are walked to the
// closing one (0x300A), whose table's count gives the file's end. The search
// and the walk run to the end of the range, at most kMaxFileBytes on; a
// closing table that would end further is damaged. Records
// 0x2007 and 0x2008 are the two JPEG previews; the image information gives
// the picture size. With previewOnly the walk ends at the first preview.
class CrwRecogniser
{
public:
    // The most a file of this kind holds (the cameras that wrote it (up to 8 megapixels) stay under 15 MB, with room to
    // spare): a range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(64) << 20;

    static bool GetCrwFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
