#include "formats/PefRecogniser.h"

#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint16 kPreviewLength = 0x0003; // in the maker note
constexpr quint16 kPreviewStart = 0x0004;
// The maker note's header ("AOC", a zero and the byte-order mark).
constexpr quint64 kNoteHeader = 6;

// The maker note's preview: start and length as file offsets and lengths.
void ReadMakerNote(TiffRawFile &f)
{
    TiffDirectory note;
    const quint32 noteAt = f.Reader().MakerNoteAt(f.Ifd0());
    if (noteAt == 0 || !f.ReadDirectory(quint64(noteAt) + kNoteHeader, note))
        return;
    f.Record()->Preview2Length = note.ValueOr(kPreviewLength);
    f.Record()->Preview2Offset = note.ValueOr(kPreviewStart);
}

} // namespace

bool PefRecogniser::GetPefFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly)
{
    TiffRawFile f(ctx, record, PefRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Big))
        return false;
    const TiffDirectory &ifd0 = f.Ifd0();
    if (f.MarkedDng() || !f.Name().TextStartsWith("PENTAX"))
        return false;
    f.Name().SetSize(ifd0.ValueOr(TiffTag::ImageWidth), ifd0.ValueOr(TiffTag::ImageLength));

    // IFD2, behind IFD1, holds the large JPEG that ends the file.
    quint64 size = 0;
    TiffDirectory ifd1;
    if (ifd0.next != 0 && f.ReadDirectory(ifd0.next, ifd1)
        && f.ReadJpegPair(ifd1.next, record->Preview1Offset, record->Preview1Length)) {
        size = record->Preview1Offset + record->Preview1Length;
        if (previewOnly) {
            f.Finish(size, true, true, TiffRawFile::PreviewDefault::WhenNoLength);
            return true;
        }
    }
    ReadMakerNote(f);
    f.Finish(size, true, previewOnly, TiffRawFile::PreviewDefault::WhenNoLength);
    return true;
}
