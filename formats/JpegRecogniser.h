#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// JPEG (JFIF and EXIF marker streams), built-in type id 16.
//
// Walks the marker segments from the start of image to the end-of-image
// marker behind the first start of scan; the EXIF segment is stepped over
// whole, so a thumbnail inside it never ends the file. The EXIF thumbnail and
// a second embedded JPEG (EXIF or Photoshop segment) become the preview
// ranges; the capture date, camera make and model and the frame size name the
// file. Sets the skip flag when it found the end-of-image marker.
class JpegRecogniser
{
public:
    static bool GetJpegFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
};
