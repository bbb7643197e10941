#include "formats/Cr2Recogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint16 kDataLength = 0x0015; // in the maker note, read big-endian
constexpr quint16 kDataOffset = 0x0083;
// A trailing block: "CANON ", its length at byte 24 (big-endian), and 92
// bytes beyond that length.
constexpr quint64 kTrailerLengthAt = 24;
constexpr quint64 kTrailerExtra = 92;

struct MakerData
{
    quint64 offset = 0;
    quint64 length = 0;
};

// The picture size from the Exif directory and the data block the maker note
// points to.
MakerData ReadExif(TiffRawFile &f)
{
    MakerData data;
    TiffDirectory exif, note;
    if (!f.Reader().ReadPointed(f.Ifd0(), TiffTag::ExifIfd, exif))
        return data;
    f.Name().SetSize(exif.ValueOr(TiffTag::PixelXDimension), exif.ValueOr(TiffTag::PixelYDimension));
    if (!f.Reader().ReadPointed(exif, TiffTag::MakerNote, note))
        return data;
    if (const TiffEntry *e = note.Find(kDataLength))
        data.length = ParserHelpers::ReadUInt32(e->field, true);
    data.offset = note.ValueOr(kDataOffset);
    return data;
}

// The raw strip's end, moved on to the maker note's data block when that
// lies further, and over a trailing "CANON " block.
quint64 RawEnd(TiffRawFile &f, const MakerData &data)
{
    TiffDirectory raw;
    quint32 rawAt = 0;
    if (!f.Reader().U32At(12, rawAt) || rawAt == 0 || !f.ReadDirectory(rawAt, raw))
        return 0;
    f.Extent().Walk(rawAt); // the raw directory counts even where IFD0's chain breaks
    quint64 size = f.StripEnd(raw);
    if (data.offset >= size && data.offset != 0)
        size = data.offset + data.length;
    const QByteArray trailer = f.Reader().Bytes(size, qint64(kTrailerLengthAt + 4));
    if (trailer.startsWith("CANON "))
        size += quint64(ParserHelpers::ReadUInt32(trailer.constData() + kTrailerLengthAt, true)) + kTrailerExtra;
    return size;
}

} // namespace

bool Cr2Recogniser::GetCr2FileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly)
{
    TiffRawFile f(ctx, record, Cr2Recogniser::kMaxFileBytes);
    if (!f.Open(TiffRawFile::Orders::Little) || f.Header().mid(8, 4) != QByteArray("CR\x02\x00", 4))
        return false;
    if (f.Ifd0Offset() >= 3 * quint64(ctx.sectorSize)) {
        f.Finish(0, false, true);
        return true;
    }
    // An IFD0 that cannot be read gives no text and no preview; the raw
    // strip still sizes the file.
    f.ReadIfd0();
    const TiffDirectory &ifd0 = f.Ifd0();
    record->Preview1Offset = ifd0.ValueOr(TiffTag::StripOffsets);
    record->Preview1Length = ifd0.ValueOr(TiffTag::StripByteCounts);
    if (previewOnly || f.MarkedDng()) {
        // A DNG mark leaves the file unsized, as the previews-only road does.
        f.Finish(0, false, true);
        return true;
    }
    const quint64 size = RawEnd(f, ReadExif(f));
    f.ReadJpegPair(ifd0.next, record->Preview2Offset, record->Preview2Length);
    f.Finish(size, false, false);
    return true;
}
