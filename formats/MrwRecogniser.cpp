#include "formats/MrwRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/RawNameParts.h"
#include "formats/TiffReader.h"
#include "formats/TiffTags.h"
#include "formats/tagNTDIR.h"

namespace {

// Sub-blocks of the header block looked at, at most.
constexpr int kMaxBlocks = 64;
// A header block longer than this is not a Minolta header.
constexpr quint32 kMaxHeaderBlock = quint32(16) << 20;
constexpr quint16 kPreviewStart = 0x0088; // in the maker note
constexpr quint16 kPreviewLength = 0x0089;

class MrwWalk
{
public:
    MrwWalk(const ParserContext &ctx, tagNTDIR *record, bool previewOnly)
        : m_ctx(ctx), m_rec(record), m_previewOnly(previewOnly), m_reader(ctx, true) {}

    bool Run(QString &info);

private:
    void ReadPrd(quint64 at);
    bool ReadTtw(quint64 at);

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    const bool m_previewOnly;
    TiffReader m_reader; // big-endian, at the file's start
    RawNameParts m_name;
    quint64 m_headerEnd = 0; // where the raw image starts
    quint64 m_size = 0;
    quint16 m_width = 0, m_height = 0;
};

bool MrwWalk::Run(QString &info)
{
    *m_rec = tagNTDIR();
    quint32 length = 0;
    if (m_reader.Bytes(0, 4) != QByteArray("\0MRM", 4) || !m_reader.U32At(4, length) || length > kMaxHeaderBlock)
        return false;
    m_headerEnd = quint64(length) + 8;
    quint64 at = 8;
    for (int n = 0; n < kMaxBlocks && at + 8 <= m_headerEnd && !m_ctx.Aborted(); ++n) {
        const QByteArray id = m_reader.Bytes(at, 4);
        quint32 blockLength = 0;
        if (id.size() != 4 || !m_reader.U32At(at + 4, blockLength))
            break;
        if (id == QByteArray("\0PRD", 4)) {
            ReadPrd(at);
        } else if (id == QByteArray("\0TTW", 4) && ReadTtw(at) && m_previewOnly && m_size != 0) {
            break;
        }
        at += 8 + quint64(blockLength);
    }
    if (m_size == 0)
        return false;
    ParserHelpers::DropPreviewsPast(m_rec, MrwRecogniser::kMaxFileBytes);
    m_rec->Size = qMax(m_size, m_rec->Preview1Offset + m_rec->Preview1Length);
    if (m_rec->Preview1Offset == 0)
        m_rec->Preview1Length = quint32(m_rec->Size);
    m_name.SetSize(m_width, m_height);
    m_name.Compose(info, m_rec, false);
    return true;
}

// The raw image follows the header block: sensor height times width times
// the bits per pixel (0 meaning 12).
void MrwWalk::ReadPrd(quint64 at)
{
    const QByteArray prd = m_reader.Bytes(at, 25);
    if (prd.size() < 25)
        return;
    m_height = quint16(ParserHelpers::ReadInt16(prd.constData() + 16, true));
    m_width = quint16(ParserHelpers::ReadInt16(prd.constData() + 18, true));
    const quint64 bits = quint8(prd.at(24)) ? quint8(prd.at(24)) : 12;
    const quint64 raw = quint64(m_width) * m_height * bits / 8;
    // A sensor size or depth that makes more than an MRW file holds is damaged.
    if (raw != 0 && m_headerEnd + raw <= MrwRecogniser::kMaxFileBytes)
        m_size = m_headerEnd + raw;
}

// The TIFF block: the maker text and date of IFD0, the preview that the
// maker note behind the Exif directory locates. True when the preview's
// length was found.
bool MrwWalk::ReadTtw(quint64 at)
{
    const quint64 base = at + 8;
    TiffReader tiff(m_ctx, true, base);
    quint32 ifd0At = 0;
    TiffDirectory ifd0, exif, note;
    if (tiff.Bytes(0, 4) != QByteArray("MM\0\x2A", 4) || !tiff.U32At(4, ifd0At) || !tiff.ReadDirectory(ifd0At, ifd0))
        return false;
    if (const TiffEntry *make = ifd0.Find(TiffTag::Make))
        m_name.SetText(tiff.Value(*make, RawNameParts::kTextBytes));
    if (const TiffEntry *date = ifd0.Find(TiffTag::DateTime)) {
        const QByteArray value = tiff.Value(*date, 64);
        if (!value.isEmpty())
            m_name.SetDate(value);
    }
    if (!tiff.ReadPointed(ifd0, TiffTag::ExifIfd, exif) || !tiff.ReadPointed(exif, TiffTag::MakerNote, note))
        return false;
    if (const TiffEntry *start = note.Find(kPreviewStart))
        m_rec->Preview1Offset = base + start->value;
    const TiffEntry *len = note.Find(kPreviewLength);
    if (len)
        m_rec->Preview1Length = len->value;
    return len != nullptr;
}

} // namespace

bool MrwRecogniser::GetMrwFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly)
{
    if (!record)
        return false;
    QString scratch;
    MrwWalk walk(ctx, record, previewOnly != 0);
    return walk.Run(ctx.infoText ? *ctx.infoText : scratch);
}
