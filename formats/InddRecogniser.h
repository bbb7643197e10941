#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// InDesign documents (built-in type id 55): two master pages name the
// document's page count; behind those pages stand its contiguous objects
// (the XMP packet among them), each framed by a 32-byte header and trailer.
// The document ends with the last object, padded to its 4096-byte pages.
// Sets the skip flag when the objects end in a complete trailer.
class InddRecogniser
{
public:
    static bool GetInddFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);
};
