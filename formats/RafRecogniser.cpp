#include "formats/RafRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/RawNameParts.h"
#include "formats/TiffReader.h"
#include "formats/TiffTags.h"
#include "formats/tagNTDIR.h"

namespace {

// Header words (big-endian): JPEG offset and length, CFA header offset and
// length, CFA offset and length.
constexpr quint64 kJpegAt = 84;
constexpr quint64 kCfaHeaderAt = 92;
constexpr quint64 kCfaAt = 100;
// The JPEG's EXIF TIFF header, from the JPEG's first byte.
constexpr quint64 kExifAt = 12;
const QByteArray kJpegWithExif("\xFF\xD8\xFF\xE1", 4);

// The JPEG's EXIF block: date and camera text from IFD0, the thumbnail of
// IFD1 as the second preview.
void ReadExif(const ParserContext &ctx, tagNTDIR *rec, quint64 jpeg, RawNameParts &name)
{
    const quint64 t = jpeg + kExifAt;
    TiffReader probe(ctx, false);
    bool be = false;
    quint32 ifd0At = 0;
    if (probe.Bytes(jpeg, 4) != kJpegWithExif || !TiffReader::HeaderOrder(probe.Bytes(t, 4), be))
        return;
    TiffReader exif(ctx, be, t);
    TiffDirectory ifd0, ifd1;
    if (!exif.U32At(4, ifd0At) || ifd0At == 0 || !exif.ReadDirectory(ifd0At, ifd0))
        return;
    if (const TiffEntry *date = ifd0.Find(TiffTag::DateTime)) {
        const QByteArray value = exif.Value(*date, 64);
        if (!value.isEmpty())
            name.SetDate(value);
    }
    if (const TiffEntry *make = ifd0.Find(TiffTag::Make))
        name.TakeMaker(exif.Value(*make, RawNameParts::kTextBytes));
    if (const TiffEntry *model = ifd0.Find(TiffTag::Model))
        name.TakeModel(exif.Value(*model, RawNameParts::kTextBytes - 1));
    if (ifd0.next == 0 || !exif.ReadDirectory(ifd0.next, ifd1))
        return;
    if (const TiffEntry *start = ifd1.Find(TiffTag::JpegOffset))
        rec->Preview2Offset = t + start->value;
    if (const TiffEntry *length = ifd1.Find(TiffTag::JpegLength))
        rec->Preview2Length = length->value;
}

} // namespace

bool RafRecogniser::GetRafFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    TiffReader header(ctx, true);
    if (header.Bytes(0, 8) != "FUJIFILM")
        return false;
    quint32 jpeg = 0, jpegLength = 0, cfaHeader = 0, cfaHeaderLength = 0, cfa = 0, cfaLength = 0;
    header.U32At(kJpegAt, jpeg);
    header.U32At(kJpegAt + 4, jpegLength);
    header.U32At(kCfaHeaderAt, cfaHeader);
    header.U32At(kCfaHeaderAt + 4, cfaHeaderLength);
    header.U32At(kCfaAt, cfa);
    header.U32At(kCfaAt + 4, cfaLength);
    // A range that ends past what a RAF file holds is damaged: left out.
    const auto fits = [](quint64 at, quint64 length) {
        return ParserHelpers::RangeFits(at, length, RafRecogniser::kMaxFileBytes);
    };
    if (!fits(jpeg, jpegLength))
        jpeg = jpegLength = 0;
    record->Preview1Offset = jpeg;
    record->Preview1Length = jpegLength;
    // The raw data ends the file; nothing the header locates lies further.
    // Without raw data the file has no size; where its range is damaged the
    // rest of what the header locates sizes it.
    quint64 size = fits(cfa, cfaLength) ? quint64(cfa) + cfaLength : 0;
    if (size != 0 || !fits(cfa, cfaLength)) {
        size = qMax(size, quint64(jpeg) + jpegLength);
        if (fits(cfaHeader, cfaHeaderLength))
            size = qMax(size, quint64(cfaHeader) + cfaHeaderLength);
    }
    record->Size = size;

    RawNameParts name;
    if (!previewOnly && !ctx.Aborted() && jpeg != 0)
        ReadExif(ctx, record, jpeg, name);
    ParserHelpers::DropPreviewsPast(record, RafRecogniser::kMaxFileBytes);
    if (record->Preview1Length == 0)
        record->Preview1Length = quint32(record->Size);
    QString scratch;
    name.Compose(ctx.infoText ? *ctx.infoText : scratch, record, true);
    return true;
}
