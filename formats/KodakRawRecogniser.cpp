#include "formats/KodakRawRecogniser.h"

#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {

bool MadeByKodak(const QByteArray &text)
{
    return text.startsWith("KODAK") || text.startsWith("Kodak");
}

bool ModelFitsVariant(const QByteArray &model, int variant)
{
    switch (variant) {
    case 1: return model.startsWith("KODAK DC25");
    case 2: return model.startsWith("DCS Pro ");
    case 3: return model.startsWith("Kodak");
    default: return false;
    }
}

// IFD0 of a full-size image names its compression and strips.
bool Ifd0Complete(const TiffDirectory &ifd0)
{
    const TiffEntry *kind = ifd0.Find(TiffTag::NewSubfileType);
    if (!kind)
        return false;
    return kind->value != 1
        || (ifd0.Find(TiffTag::Compression) && ifd0.Find(TiffTag::StripOffsets)
            && ifd0.Find(TiffTag::StripByteCounts));
}

// The end of the strip of the sub-directory at `at`; false when it has no
// NewSubfileType (with `needKind`) or no strip.
bool SubStripEnd(TiffRawFile &f, quint32 at, bool needKind, quint64 &end)
{
    TiffDirectory sub;
    if (at == 0 || !f.ReadDirectory(at, sub) || (needKind && !sub.Find(TiffTag::NewSubfileType)))
        return false;
    end = f.StripEnd(sub);
    return end != 0;
}

} // namespace

bool KodakRawRecogniser::GetKodakRawFileSize(const ParserContext &ctx, tagNTDIR *record, int variant)
{
    TiffRawFile f(ctx, record, KodakRawRecogniser::kMaxFileBytes);
    if (!f.Start(TiffRawFile::Orders::Big, 0, 0))
        return false;
    const TiffDirectory &ifd0 = f.Ifd0();
    TiffReader &r = f.Reader();
    const TiffEntry *model = ifd0.Find(TiffTag::Model);
    const TiffEntry *make = ifd0.Find(TiffTag::Make);
    const QByteArray modelText = model ? r.Bytes(model->value, 10) : QByteArray();
    const QByteArray makeText = make ? r.Value(*make, TiffRawFile::kMaxTextValue) : QByteArray();
    if (!Ifd0Complete(ifd0) || modelText.isEmpty() || !(MadeByKodak(modelText) || MadeByKodak(makeText))
        || !ModelFitsVariant(modelText, variant))
        return false;

    // One sub-directory holds the raw strip; of several, the list's second
    // entry does, and its last entry's strip (one byte more) ends the file.
    const TiffEntry *subs = ifd0.Find(TiffTag::SubIfds);
    if (!subs)
        return false;
    quint64 size = 0;
    quint32 a = 0, b = 0;
    if (subs->count == 1) {
        if (!SubStripEnd(f, subs->value, true, size))
            return false;
    } else {
        quint64 endA = 0, endB = 0;
        if (!r.Element(*subs, 1, a) || !SubStripEnd(f, a, true, endA) || !r.Element(*subs, subs->count - 1, b)
            || !SubStripEnd(f, b, false, endB))
            return false;
        size = endB + 1;
    }
    f.Finish(size, false, false);
    return true;
}
