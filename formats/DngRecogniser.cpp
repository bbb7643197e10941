#include "formats/DngRecogniser.h"

#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {

// Raw directories with more entries are not looked into for the crop size.
constexpr int kMaxRawEntries = 99;
// The private block that keeps a maker note: "Adobe", 0, "MakN", and the
// high byte of its big-endian length.
const QByteArray kPrivateMark("Adobe\0MakN\0", 11);
constexpr quint16 kNoteLength = 0x0003;
constexpr quint16 kNoteStart = 0x0004;
constexpr quint16 kNotePreviewIfd = 0x0011;

// The picture size: DefaultCropSize as two LONGs or two RATIONALs.
void ReadCropSize(TiffRawFile &f, const TiffDirectory &raw)
{
    if (raw.storedCount > kMaxRawEntries)
        return;
    const TiffEntry *crop = raw.Find(TiffTag::DefaultCropSize);
    if (!crop || crop->count != 2)
        return;
    TiffReader &r = f.Reader();
    quint32 w = 0, h = 0;
    if (crop->type == 4) {
        r.Element(*crop, 0, w);
        r.Element(*crop, 1, h);
    } else if (crop->type == 5) {
        r.U32At(crop->value, w);
        r.U32At(quint64(crop->value) + 8, h);
    }
    f.Name().SetSize(w, h);
}

// The second preview from the maker note that the private block keeps: its
// JPEG by start and length, or through its preview directory.
void ReadMakerNotePreview(TiffRawFile &f, quint64 pd)
{
    const QByteArray block = f.Reader().Bytes(pd, 32);
    if (pd == 0 || !block.startsWith(kPrivateMark))
        return;
    quint64 b = 0;
    bool be = false;
    if (block.mid(30, 2) == "II" || block.mid(30, 2) == "MM") {
        b = 30;
        be = block.at(30) == 'M';
    } else if (block.mid(14, 2) == "II" || block.mid(14, 2) == "MM") {
        b = 14;
        be = block.at(14) == 'M';
    } else {
        return;
    }
    const quint64 x = pd + b;
    TiffReader note(f.Context(), be, x);
    TiffDirectory dir;
    if (!note.ReadDirectory(8, dir))
        return;
    tagNTDIR *rec = f.Record();
    if (const TiffEntry *start = dir.Find(kNoteStart)) {
        const quint64 v4 = quint64(start->value) + pd;
        if (f.Reader().Bytes(v4, 2) == QByteArray("\xFF\xD8", 2)) {
            rec->Preview2Offset = v4;
            rec->Preview2Length = dir.ValueOr(kNoteLength);
            return;
        }
    }
    TiffDirectory preview;
    const TiffEntry *ifd = dir.Find(kNotePreviewIfd);
    if (!ifd || !note.ReadDirectory(ifd->value, preview))
        return;
    if (const TiffEntry *start = preview.Find(TiffTag::JpegOffset))
        rec->Preview2Offset = x + start->value;
    if (const TiffEntry *length = preview.Find(TiffTag::JpegLength))
        rec->Preview2Length = length->value;
}

} // namespace

bool DngRecogniser::GetDngFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly)
{
    TiffRawFile f(ctx, record, DngRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Both))
        return false;
    const TiffDirectory &ifd0 = f.Ifd0();
    if (!f.MarkedDng())
        return false;

    // Of several sub-directories the first holds the raw image and the
    // second the preview; without any, IFD0 holds the raw image.
    quint32 raw = 0, preview = 0;
    const TiffEntry *sub = ifd0.Find(TiffTag::SubIfds);
    if (sub && sub->count >= 1 && sub->count <= 3) {
        f.Reader().Element(*sub, 0, raw);
        if (sub->count >= 2)
            f.Reader().Element(*sub, 1, preview);
    }
    TiffDirectory rawDir;
    if (!sub)
        ReadCropSize(f, ifd0);
    else if (raw != 0 && f.ReadDirectory(raw, rawDir))
        ReadCropSize(f, rawDir);

    TiffDirectory previewDir;
    if (preview != 0 && f.ReadDirectory(preview, previewDir)) {
        record->Preview1Offset = previewDir.ValueOr(TiffTag::StripOffsets);
        record->Preview1Length = previewDir.ValueOr(TiffTag::StripByteCounts);
        if (previewOnly) {
            f.Finish(0, true, true);
            return true;
        }
    }
    ReadMakerNotePreview(f, ifd0.ValueOr(TiffTag::DngPrivateData));
    f.Finish(0, true, previewOnly);
    return true;
}
