#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Mamiya MEF camera RAW (big-endian TIFF whose make begins Mamiya), built-in
// type id 52. The raw image lies in IFD0's sub-directory; the file is its own
// preview.
class MefRecogniser
{
public:
    // The most a file of this kind holds (the medium-format backs that write it reach about 160 MB, with room to
    // spare): a range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(512) << 20;
    static bool GetMefFileSize(const ParserContext &ctx, tagNTDIR *record);
};
