/*
 * Accepts a TIFF by the start of its description text, then takes the file's size from where the
 * maker note's preview ends.
 */
#include "formats/ErfRecogniser.h"

#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {
constexpr quint16 kPreview = 0x0280;
// The maker note's header ("EPSON", a zero and two version bytes).
constexpr quint64 kNoteHeader = 8;
} // namespace

bool ErfRecogniser::GetErfFileSize(const ParserContext &ctx, tagNTDIR *record, quint8)
{
    TiffRawFile f(ctx, record, ErfRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Both, TiffTag::ImageDescription))
        return false;
    if (!f.Name().TextStartsWith("EPSON"))
        return false;

    // Stays 0 when the note, its directory or the entry is missing; Finish still runs then.
    quint64 size = 0;
    TiffDirectory note;
    const quint32 noteAt = f.Reader().MakerNoteAt(f.Ifd0());
    if (noteAt && f.ReadDirectory(quint64(noteAt) + kNoteHeader, note)) {
        if (const TiffEntry *preview = note.Find(kPreview)) {
            record->Preview1Offset = preview->value;
            record->Preview1Length = preview->count;
            // Widened before adding, so two large 32-bit fields cannot wrap; offset 1000 and
            // length 500 give 1500.
            size = quint64(preview->value) + preview->count;
        }
    }
    f.Finish(size, false, false, TiffRawFile::PreviewDefault::WhenNoLength);
    return true;
}
