/*
 * Reads the first directory through TiffRawFile, checks the model text, and hands Finish the end
 * of the JPEG stream as the file size.
 */
#include "formats/KodakTiffRecogniser.h"

#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

bool KodakTiffRecogniser::GetKodakTiffFileSize(const ParserContext &ctx, tagNTDIR *record)
{
    TiffRawFile f(ctx, record, KodakTiffRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Little, 0, 0))
        return false;
    const TiffDirectory &ifd0 = f.Ifd0();
    const TiffEntry *model = ifd0.Find(TiffTag::Model);
    if (!model || f.Reader().Bytes(model->value, 6) != "KODAK ")
        return false;
    // The JPEG stream's end: its offset plus its length.
    const quint64 size = quint64(ifd0.ValueOr(TiffTag::JpegOffset)) + ifd0.ValueOr(TiffTag::JpegLength);
    f.Finish(size, false, false);
    // Set after Finish, so the record leaves with a zero preview length whatever Finish stored.
    record->Preview1Length = 0;
    return true;
}
