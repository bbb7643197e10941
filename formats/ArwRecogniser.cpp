#include "formats/ArwRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint16 kSonyMinoltaNote = 0xB028; // in the Sony maker note
constexpr quint16 kMinoltaRawSize = 0x0040;  // in the Minolta-style maker note
// The Sony maker note's header ("SONY DSC " and three zero bytes).
constexpr quint64 kSonyNoteHeader = 12;

bool Accepted(TiffRawFile &f)
{
    const RawNameParts &name = f.Name();
    return f.Ifd0().Find(TiffTag::SubIfds) && name.TextTaken() && name.TextStartsWith("SONY")
        && !name.TextStartsWith("SONY DSC-R1") && !name.TextStartsWith("SONY DSC-F828");
}

// The size the Minolta-style maker note gives (raw data offset plus its
// compressed length), with the sensor size from the private block; false
// when the file has no such note.
bool MinoltaSize(TiffRawFile &f, quint32 rawOffset, quint64 &size)
{
    TiffReader &r = f.Reader();
    TiffDirectory sony, minolta;
    const quint32 note = r.MakerNoteAt(f.Ifd0());
    if (note == 0 || !r.ReadDirectory(quint64(note) + kSonyNoteHeader, sony))
        return false;
    const quint32 v = sony.ValueOr(kSonyMinoltaNote);
    if (v == 0 || !r.ReadDirectory(v, minolta) || minolta.entries.isEmpty()
        || QByteArray(reinterpret_cast<const char *>(minolta.entries[0].field), 4) != "MLT0")
        return false;
    if (const TiffEntry *e = minolta.Find(kMinoltaRawSize))
        size = quint64(e->value) + rawOffset;
    // The private block: "\0MRI", then "\0PRD" with the sensor size.
    const QByteArray block = r.Bytes(f.Ifd0().ValueOr(TiffTag::DngPrivateData), 30);
    if (block.startsWith(QByteArray("\0MRI", 4)) && block.mid(8, 4) == QByteArray("\0PRD", 4))
        f.Name().SetSize(qint16(ParserHelpers::ReadInt16(block.constData() + 26, false)),
                         qint16(ParserHelpers::ReadInt16(block.constData() + 28, false)));
    return true;
}

} // namespace

bool ArwRecogniser::GetArwFileSize(const ParserContext &ctx, tagNTDIR *record, quint8)
{
    TiffRawFile f(ctx, record, ArwRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Little))
        return false;
    const TiffDirectory &ifd0 = f.Ifd0();
    if (f.MarkedDng() || !Accepted(f))
        return false;
    record->Preview1Offset = ifd0.ValueOr(TiffTag::JpegOffset);
    record->Preview1Length = ifd0.ValueOr(TiffTag::JpegLength);

    const quint32 sub = f.FirstSubIfd(ifd0);
    quint64 size = 0;
    TiffDirectory raw;
    if (!MinoltaSize(f, sub, size) && sub != 0 && f.ReadDirectory(sub, raw))
        size = f.StripEnd(raw);
    f.ReadJpegPair(ifd0.next, record->Preview2Offset, record->Preview2Length);
    f.Finish(size, false, false);
    return true;
}
