#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// TIFF in either byte order, built-in type ids 17 and 18.
//
// Refuses files whose first directory marks them as camera raw (DNGVersion,
// SubIFDs), sizes the file to the end of the last of its directories,
// out-of-line values and strips (TiffExtent), finds a JPEG preview in the last
// directory entry's data when that lies last, and names the file by its date,
// camera model and dimensions. Sets the skip flag when its structure is
// consistent (TiffExtent::Result::Consistent).
class TiffRecogniser
{
public:
    static bool GetTiffFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
