#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Canon CRW camera RAW (CIFF heaps), built-in type id 2: "II", the header
// length, "HEAPCCDR". The record table that closes the file is found from the
// image-properties records that come before it: the record tagged 0x1031 with
// length 34 is searched for, and the records after it are walked to the
// closing one (0x300A), whose table's count gives the file's end. Records
// 0x2007 and 0x2008 are the two JPEG previews; the image information gives
// the picture size. With previewOnly the walk ends at the first preview.
class CrwRecogniser
{
public:
    // The searched part of a file, from its first byte.
    static constexpr quint64 kSearchLimit = 20971520;

    static bool GetCrwFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
