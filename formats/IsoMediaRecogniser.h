#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Files of the ISO base media layout (MPEG-4 and its kin): each is sized by
// the top-level atoms on its list (64-bit sizes) up to the first that is not.
// Each sets the skip flag when its walk passed a movie (or, for the M4R walk,
// media data) and ended in front of an atom that is not the file's.
class IsoMediaRecogniser
{
public:
    // Type ids 28, 34, 35, 36, 60, 61 (M4A, MP4, M4V, 3GP, 3G2 and any of
    // them): the "ftyp" brands decide which variant takes the file (variant 5
    // takes every known brand group). Named by the movie's length.
    static bool GetMp4FileSize(const ParserContext &ctx, tagNTDIR *record, int variant, char *skipPastFile);
    // Type ids 94, 95: ringtones and HD movies of a fixed header layout, walked
    // from behind their first track header.
    static bool GetM4rFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
    // Type id 83: movies with a 24-byte "ftyp" whose first compatible brand is "mqt ".
    static bool GetMqvFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
    // Type id 81: Flash movies ("ftyp" brand "f4v "); they need media data.
    static bool GetF4vFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
};
