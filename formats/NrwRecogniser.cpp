/*
 * Recognises a little-endian TIFF by its maker note's Quality text and fills in previews, name and
 * size. The maker note decides first, since nothing is recorded as found without it. The
 * sub-directories follow, unless the first preview already satisfies previewOnly.
 */
#include "formats/NrwRecogniser.h"

#include "formats/NikonMakerNote.h"
#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {

// True when the Nikon maker note behind the Exif directory says NRW; its
// preview goes to the first preview range.
bool ReadMakerNote(TiffRawFile &f)
{
    const quint32 noteAt = f.Reader().MakerNoteAt(f.Ifd0());
    NikonMakerNote note;
    if (noteAt == 0 || !note.Read(f.Context(), noteAt) || !note.Quality(f.Context()).startsWith("NRW"))
        return false;
    note.Preview(f.Context(), f.Record()->Preview1Offset, f.Record()->Preview1Length);
    return true;
}

} // namespace

bool NrwRecogniser::GetNrwFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly)
{
    TiffRawFile f(ctx, record, NrwRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Little))
        return false;
    if (!ReadMakerNote(f))
        return false;
    if (previewOnly && record->Preview1Length != 0) {
        f.Finish(0, false, true);
        return true;
    }

    // Both stay 0 when there is no such element, which skips the step that needs it.
    quint32 s1 = 0, s2 = 0;
    if (const TiffEntry *sub = f.Ifd0().Find(TiffTag::SubIfds)) {
        f.Reader().Element(*sub, 0, s1);
        f.Reader().Element(*sub, 1, s2);
    }
    TiffDirectory raw;
    if (s2 != 0 && f.ReadDirectory(s2, raw))
        f.Name().SetSize(raw.ValueOr(TiffTag::ImageWidth), raw.ValueOr(TiffTag::ImageLength));
    // A JPEG at 5000 of 3000 bytes gives 8000; without a whole pair the size passed on stays 0.
    quint64 size = 0;
    if (s1 != 0 && f.ReadJpegPair(s1, record->Preview2Offset, record->Preview2Length)
        && record->Preview2Offset != 0 && record->Preview2Length != 0)
        size = record->Preview2Offset + record->Preview2Length;
    f.Finish(size, false, previewOnly);
    return true;
}
