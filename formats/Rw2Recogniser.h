#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Panasonic RW2 camera RAW, built-in type id 51: a TIFF-like file beginning
// "IIU\0". IFD0 holds the raw strip, the sensor size and the embedded JPEG
// (tag 0x002E); the Exif directory the capture date. The first preview is the
// embedded JPEG, or its own EXIF thumbnail when it has one. Recognised on its
// header alone, and the scan steps over the file.
class Rw2Recogniser
{
public:
    // The most a file of this kind holds (high-resolution shots of 187 megapixels reach about 400 MB, with room to
    // spare): a range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(1024) << 20;
    static bool GetRw2FileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
};
