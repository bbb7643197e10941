#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Standard MIDI file, built-in type id 27: sized by walking its track chunks;
// named by the last track that opens with a track name.
class MidiRecogniser
{
public:
    static bool GetMidiFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
