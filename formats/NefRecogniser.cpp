#include "formats/NefRecogniser.h"

#include "formats/NikonMakerNote.h"
#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {

enum class Quality { Missing, Raw, Other };

// The Quality text of the Nikon maker note behind the Exif directory; the
// maker-note preview goes to the first preview range.
Quality ReadMakerNote(TiffRawFile &f)
{
    const quint32 noteAt = f.Reader().MakerNoteAt(f.Ifd0());
    NikonMakerNote note;
    if (noteAt == 0 || !note.Read(f.Context(), noteAt))
        return Quality::Missing;
    if (!note.Directory().Find(NikonMakerNote::kQuality))
        return Quality::Missing;
    if (!note.Quality(f.Context()).startsWith("RAW"))
        return Quality::Other;
    note.Preview(f.Context(), f.Record()->Preview1Offset, f.Record()->Preview1Length);
    return Quality::Raw;
}

// The raw image's directory: its size names the file, a single strip's end
// sizes it (several strips are sized by the walk of the whole file).
quint64 RawWalk(TiffRawFile &f, quint32 at)
{
    TiffDirectory raw;
    if (at == 0 || !f.ReadDirectory(at, raw))
        return 0;
    f.Name().SetSize(raw.ValueOr(TiffTag::ImageWidth), raw.ValueOr(TiffTag::ImageLength));
    const TiffEntry *o = raw.Find(TiffTag::StripOffsets);
    const TiffEntry *b = raw.Find(TiffTag::StripByteCounts);
    return o && b && o->count == 1 && b->count == 1 ? f.StripEnd(raw) : 0;
}

} // namespace

bool NefRecogniser::GetNefFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly)
{
    TiffRawFile f(ctx, record, NefRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Both))
        return false;
    const TiffDirectory &ifd0 = f.Ifd0();
    if (f.MarkedDng())
        return false;
    const Quality quality = ReadMakerNote(f);
    if (quality != Quality::Raw)
        return false;
    if (previewOnly && record->Preview1Length != 0) {
        f.Finish(0, false, true);
        return true;
    }

    // The sub-directories: one is the raw image; of two, the first holds a
    // preview and the second the raw image; of three, the second is the raw.
    quint64 size = 0;
    const TiffEntry *sub = ifd0.Find(TiffTag::SubIfds);
    quint32 first = 0, second = 0;
    if (sub && sub->count == 1) {
        size = RawWalk(f, sub->value);
    } else if (sub && sub->count == 2) {
        f.Reader().Element(*sub, 0, first);
        f.Reader().Element(*sub, 1, second);
    } else if (sub && sub->count == 3) {
        quint32 raw = 0;
        if (f.Reader().Element(*sub, 1, raw))
            size = RawWalk(f, raw);
    }
    if (first != 0 && f.ReadJpegPair(first, record->Preview2Offset, record->Preview2Length) && previewOnly) {
        f.Finish(0, false, true);
        return true;
    }
    if (second != 0)
        size = RawWalk(f, second);
    f.Finish(size, false, previewOnly);
    return true;
}
