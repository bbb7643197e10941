/*
 * Recognises two cameras by their name text in a TIFF without sub-directories, then sizes the raw
 * data from the maker note, and lets Finish check the preview and widen the size to the measured
 * extent.
 */
#include "formats/SrfRecogniser.h"

#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {
constexpr quint16 kPreviewDirectory = 0x0286;
} // namespace

bool SrfRecogniser::GetSrfFileSize(const ParserContext &ctx, tagNTDIR *record, quint8)
{
    TiffRawFile f(ctx, record, SrfRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Little))
        return false;
    const TiffDirectory &ifd0 = f.Ifd0();
    if (ifd0.Find(TiffTag::SubIfds) || f.MarkedDng())
        return false;
    if (!f.Name().TextStartsWith("SONY DSC-R1") && !f.Name().TextStartsWith("SONY DSC-F828"))
        return false;
    f.Name().SetSize(ifd0.ValueOr(TiffTag::ImageWidth), ifd0.ValueOr(TiffTag::ImageLength));

    // The raw data follows the maker note: its end plus the strip's length.
    quint64 size = 0;
    TiffDirectory exif;
    if (f.Reader().ReadPointed(ifd0, TiffTag::ExifIfd, exif)) {
        // A note of 200 bytes at 1000 with a 5000-byte strip gives 6200; without a note the size
        // stays 0 and the extent alone decides.
        if (const TiffEntry *note = exif.Find(TiffTag::MakerNote))
            size = quint64(note->count) + ifd0.ValueOr(TiffTag::StripByteCounts) + note->value;
    }
    if (const TiffEntry *preview = ifd0.Find(kPreviewDirectory))
        f.ReadJpegPair(preview->value, record->Preview1Offset, record->Preview1Length);
    f.Finish(size, false, false);
    return true;
}
