/*
 * Recognises an Olympus raw file and fills the record with its size, dimensions and up to two
 * preview ranges. GetOrfFileSize rejects on byte order, DNG marking and make first, takes the size
 * from IFD0's strips, then looks for the second preview in IFD1. The maker note is opened after
 * that, and its start is handed on because offsets inside it are added to it.
 */
#include "formats/OrfRecogniser.h"

#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint16 kThumbnail = 0x0100;      // in the maker note
constexpr quint16 kEquipment = 0x2010;      // sub-directory of the maker note
constexpr quint16 kPreviewPointer = 0x1003; // in that sub-directory
constexpr quint16 kPreviewRecord = 0x0001;
// Records of the sub-directory looked at in all.
constexpr int kMaxRecords = 256;

// The maker note: "OLYMP", its directory at 12 when a byte-order mark stands
// at 8, else at 8; offsets inside it count from its start.
bool ReadMakerNote(TiffRawFile &f, quint64 &note, TiffDirectory &dir)
{
    note = f.Reader().MakerNoteAt(f.Ifd0());
    const QByteArray head = note ? f.Reader().Bytes(note, 10) : QByteArray();
    if (!head.startsWith("OLYMP"))
        return false;
    // Ten bytes are just enough to hold the mark at 8 and 9. With the note at 1000 the directory
    // is read at 1012 when a mark stands there, else at 1008.
    const QByteArray mark = head.mid(8, 2);
    return f.ReadDirectory(note + (mark == "II" || mark == "MM" ? 12 : 8), dir);
}

// The preview record that the sub-directory's entry 0x1003 leads to.
void ReadPreviewRecord(TiffRawFile &f, quint64 note, const TiffDirectory &dir)
{
    const TiffEntry *sub = dir.Find(kEquipment);
    TiffDirectory equipment;
    if (!sub || !f.ReadDirectory(quint64(sub->value) + note, equipment))
        return;
    int seen = 0;
    for (const TiffEntry &e : equipment.entries) {
        // Counts every entry, not just the matching ones, so a damaged directory ends the loop at
        // the 257th.
        if (++seen > kMaxRecords || f.Aborted())
            return;
        if (e.tag != kPreviewPointer)
            continue;
        const quint64 at = note + 4 + quint64(e.count) + e.value;
        quint16 tag = 0;
        quint32 offset = 0, length = 0;
        TiffReader &r = f.Reader();
        // All three reads must succeed before either field is written, so offset and length change
        // together; otherwise the loop goes on to the next 0x1003 entry.
        if (r.U16At(at, tag) && tag == kPreviewRecord && r.U32At(at + 4, offset) && r.U32At(at + 8, length)) {
            f.Record()->Preview2Offset = offset;
            f.Record()->Preview2Length = length;
            return;
        }
    }
}

} // namespace

bool OrfRecogniser::GetOrfFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly)
{
    TiffRawFile f(ctx, record, OrfRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::AnyMark))
        return false;
    const TiffDirectory &ifd0 = f.Ifd0();
    if (f.MarkedDng() || !f.Name().TextStartsWith("OLYMPUS"))
        return false;
    f.Name().SetSize(ifd0.ValueOr(TiffTag::ImageWidth), ifd0.ValueOr(TiffTag::ImageLength));
    const quint64 size = f.StripEnd(ifd0);

    const bool ifd1Preview = f.ReadJpegPair(ifd0.next, record->Preview2Offset, record->Preview2Length);
    if (ifd1Preview && previewOnly) {
        f.Finish(size, false, true);
        return true;
    }
    quint64 note = 0;
    TiffDirectory dir;
    if (ReadMakerNote(f, note, dir)) {
        if (const TiffEntry *thumb = dir.Find(kThumbnail)) {
            // The entry's count is the length and its value the start: note 1000, value 200 and
            // count 5000 give 5000 bytes at 1200.
            record->Preview1Length = thumb->count;
            record->Preview1Offset = quint64(thumb->value) + note;
        }
        // IFD1's JPEG has precedence, and a preview-only run is content with the thumbnail.
        if (!ifd1Preview && !(previewOnly && dir.Find(kThumbnail)))
            ReadPreviewRecord(f, note, dir);
    }
    f.Finish(size, false, previewOnly);
    return true;
}
