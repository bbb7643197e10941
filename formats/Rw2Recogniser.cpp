#include "formats/Rw2Recogniser.h"

#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint16 kSensorWidth = 0x0002;
constexpr quint16 kSensorHeight = 0x0003;
constexpr quint16 kJpegFromRaw = 0x002E;
// The embedded JPEG's EXIF TIFF header: after SOI, APP1 marker, length and
// "Exif\0\0".
constexpr quint64 kExifTiffAt = 12;

void ReadCaptureDate(TiffRawFile &f)
{
    TiffDirectory exif;
    if (!f.Reader().ReadPointed(f.Ifd0(), TiffTag::ExifIfd, exif))
        return;
    if (const TiffEntry *date = exif.Find(TiffTag::DateTimeOriginal)) {
        const QByteArray value = f.Reader().Value(*date, TiffRawFile::kMaxDateValue);
        if (!value.isEmpty())
            f.Name().SetDate(value);
    }
}

// The EXIF thumbnail of the embedded JPEG (its IFD1), when it has one,
// becomes the first preview.
void ReadJpegThumbnail(TiffRawFile &f)
{
    tagNTDIR *rec = f.Record();
    const quint64 base = rec->Preview1Offset + kExifTiffAt;
    TiffReader probe(f.Context(), false, base);
    bool be = false;
    TiffReader::HeaderOrder(probe.Bytes(0, 4), be); // anything but "MM" reads little-endian
    TiffReader exif(f.Context(), be, base);
    quint32 ifd0 = 0;
    TiffDirectory first, second;
    if (!exif.U32At(4, ifd0) || !exif.ReadDirectory(ifd0, first) || first.next == 0
        || !exif.ReadDirectory(first.next, second))
        return;
    if (const TiffEntry *start = second.Find(TiffTag::JpegOffset))
        rec->Preview1Offset = base + start->value;
    if (const TiffEntry *length = second.Find(TiffTag::JpegLength))
        rec->Preview1Length = length->value;
}

} // namespace

bool Rw2Recogniser::GetRw2FileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    TiffRawFile f(ctx, record, Rw2Recogniser::kMaxFileBytes);
    if (!f.Open(TiffRawFile::Orders::AnyMark) || f.Header().left(4) != QByteArray("IIU\0", 4))
        return false;
    quint64 size = 0;
    const bool structured = f.ReadIfd0(TiffTag::Make, 0);
    if (structured) {
        const TiffDirectory &ifd0 = f.Ifd0();
        f.Name().SetSize(ifd0.ValueOr(kSensorWidth), ifd0.ValueOr(kSensorHeight));
        if (const TiffEntry *jpeg = ifd0.Find(kJpegFromRaw)) {
            record->Preview1Offset = jpeg->value;
            record->Preview1Length = jpeg->count;
        }
        size = f.StripEnd(ifd0);
        ReadCaptureDate(f);
        if (record->Preview1Offset != 0)
            ReadJpegThumbnail(f);
    }
    f.Finish(size, false, false);
    // The scan steps over the file only when its end came from its
    // directories and lies inside the range: a cut or guessed end never
    // hides the files behind it.
    if (skipPastFile && structured && record->Size != 0 && record->Size <= ctx.BytesLeft())
        *skipPastFile = 1;
    return true;
}
