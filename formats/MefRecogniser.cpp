/*
 * Opens a big-endian TIFF, tests the start of its name text, then takes frame size and file end
 * from the first sub-directory of IFD0.
 */
#include "formats/MefRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

bool MefRecogniser::GetMefFileSize(const ParserContext &ctx, tagNTDIR *record)
{
    TiffRawFile f(ctx, record, MefRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Big))
        return false;
    if (!f.Name().TextStartsWith("Mamiya"))
        return false;

    // Stays 0 when no sub-directory is found or read; Finish still runs and the result is true.
    quint64 size = 0;
    TiffDirectory raw;
    if (const quint32 sub = f.FirstSubIfd(f.Ifd0()); sub && f.ReadDirectory(sub, raw)) {
        // The size fields are read as 16-bit values, the first two bytes of
        // their value fields.
        const TiffEntry *w = raw.Find(TiffTag::ImageWidth);
        const TiffEntry *h = raw.Find(TiffTag::ImageLength);
        // Field bytes 0F A0 00 00 give 4000; a missing tag gives 0.
        f.Name().SetSize(w ? quint16(ParserHelpers::ReadInt16(w->field, true)) : 0,
                         h ? quint16(ParserHelpers::ReadInt16(h->field, true)) : 0);
        size = f.StripEnd(raw);
    }
    f.Finish(size, false, false);
    return true;
}
