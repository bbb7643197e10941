/*
 * Recognises the camera by its name text and gathers both previews and the raw image's end before
 * Finish, which checks them against the size limit and composes the result.
 */
#include "formats/Sr2Recogniser.h"

#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

bool Sr2Recogniser::GetSr2FileSize(const ParserContext &ctx, tagNTDIR *record, quint8)
{
    TiffRawFile f(ctx, record, Sr2Recogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Little))
        return false;
    const TiffDirectory &ifd0 = f.Ifd0();
    if (f.MarkedDng() || !f.Name().TextStartsWith("SONY DSC-R1"))
        return false;
    record->Preview1Offset = ifd0.ValueOr(TiffTag::JpegOffset);
    record->Preview1Length = ifd0.ValueOr(TiffTag::JpegLength);

    // Stays 0 when no sub-directory can be read, leaving Finish to size the file by its measured
    // extent.
    quint64 size = 0;
    TiffDirectory raw;
    if (const quint32 sub = f.FirstSubIfd(ifd0); sub != 0 && f.ReadDirectory(sub, raw)) {
        f.Name().SetSize(raw.ValueOr(TiffTag::ImageWidth), raw.ValueOr(TiffTag::ImageLength));
        size = f.StripEnd(raw);
    }
    f.ReadJpegPair(ifd0.next, record->Preview2Offset, record->Preview2Length);
    f.Finish(size, false, false);
    return true;
}
