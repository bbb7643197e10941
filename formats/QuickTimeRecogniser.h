#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// QuickTime movies, built-in type ids 37 to 46 (an "ftyp" atom of brand
// "qt  ", or a movie that begins with one of its top-level atoms).
//
// Walks the top-level atoms (64-bit sizes) to the end of the movie; a movie
// needs a movie header or free space and media data, or to come from one of
// the camera models whose movies keep their media data before their header on
// a card (MovieKind and SpecialSave then tell the saver so, and the size is
// that of the rebuilt file). Named by the user-data title, the camera's
// capture date and the length in seconds. Sets the skip flag when the walk
// ended in front of an atom that is not the movie's.
class QuickTimeRecogniser
{
public:
    static bool GetMovFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
};
