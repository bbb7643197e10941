#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Fujifilm RAF camera RAW, built-in type id 11: a big-endian header beginning
// "FUJIFILM" that locates the embedded JPEG preview, the CFA header and the
// raw CFA data, which ends the file. The JPEG's EXIF block gives the capture
// date, the camera text and the thumbnail (second preview). With previewOnly
// only the header is read.
class RafRecogniser
{
public:
    // The most a file of this kind holds (uncompressed 100-megapixel files are about 210 MB, with room to spare): a
    // range that ends further is damaged.
    static constexpr quint64 kMaxFileBytes = quint64(512) << 20;
    static bool GetRafFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly);
};
