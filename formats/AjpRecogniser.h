#pragma once

#include "formats/ParserContext.h"

struct tagNTDIR;

// AJP files (built-in type id 75): "A J P 1 ", a 712-byte header, then
// 712-byte records that each begin with a known keyword; the file ends with
// the last such record within 20 MiB. Named by the first Image record's
// text. Sets the skip flag once recognised.
class AjpRecogniser
{
public:
    static bool GetAjpFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile);
};
