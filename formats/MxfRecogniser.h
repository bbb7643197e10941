#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// MXF (built-in type id 107): a run of KLV triplets (16-byte key, BER length,
// value) from the header partition pack, walked while the keys carry a known
// prefix; found when at least one triplet follows the header partition pack.
// Lengths in every BER form up to 8 bytes are read whole (64-bit). Sets the
// skip flag. No name text.
class MxfRecogniser
{
public:
    static bool GetMxfFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
