#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Digital Negative (DNG) camera RAW, built-in type ids 49 and 50: a TIFF in
// either order whose IFD0 carries DNGVersion. The raw image lies in a
// sub-directory (or in IFD0 itself), a second sub-directory may hold a JPEG
// preview, and the private block may keep the camera's maker note with a
// second preview. The picture size comes from DefaultCropSize.
class DngRecogniser
{
public:
    // The most a file of this kind holds (medium-format and multi-shot files reach a few hundred MB, with room to
    // spare): a range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(1024) << 20;
    static bool GetDngFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
