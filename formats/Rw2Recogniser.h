#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Panasonic RW2 camera RAW, built-in type id 51: a TIFF-like file beginning
// "IIU\0". IFD0 holds the raw strip, the sensor size and the embedded JPEG
// (tag 0x002E); the Exif directory the capture date. The first preview is the
// embedded JPEG, or its own EXIF thumbnail when it has one. Recognised on its
// header alone, and the scan steps over the file.
class Rw2Recogniser
{
public:
    static bool GetRw2FileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
};
