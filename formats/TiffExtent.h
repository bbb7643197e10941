#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

// Where a TIFF-structured file ends: the furthest of all it holds, whichever
// ends last: every directory of the chain from IFD0 and the directories it
// points to (EXIF, GPS, interoperability, SubIFDs), every value stored
// outside its entry, every strip and tile, and the JPEG interchange stream.
// Shared by the recognisers of TIFF and of the camera formats built on it.
//
// The work is bounded per call (directories, entries and array elements read
// in all), so a damaged or crafted file costs little.
class TiffExtent
{
public:
    struct Result
    {
        quint64 End = 0;     // file position past the last byte; 0: IFD0 unreadable
        // The structure reads as a TIFF writer left it: tags in ascending
        // order, known field types, a chain that ends with a zero link, all
        // of it read within the work bound and inside BytesLeft(). Only then
        // is End a file end the scan may step over.
        bool Consistent = false;
    };

    static Result Measure(const ParserContext &ctx, bool bigEndian, quint64 ifd0);
};
