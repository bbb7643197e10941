#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// Ogg Vorbis and Ogg Speex audio, built-in type id 30: sized by walking the
// pages to the first byte that opens none; named by the Vorbis comments'
// title and the encoder library's date. Ogg files with Theora video are left
// to the video recognisers. Sets the skip flag when the pages end at bytes
// that open no page.
class OggRecogniser
{
public:
    static bool GetOggFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
