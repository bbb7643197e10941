/*
 * Carries the steps that TIFF-based camera recognisers share: checking the header, reading IFD0
 * with its texts, finding strips and previews, and settling the size. Open must come first,
 * because it fills the header and sets the byte order that later reads depend on. The caller then
 * stores previews in the record and passes its own idea of the size to Finish, which comes last
 * and reconciles both with the limit and the measured extent.
 */
#include "formats/TiffRawFile.h"

#include "formats/ParserHelpers.h"
#include "formats/tagNTDIR.h"

TiffRawFile::TiffRawFile(const ParserContext &ctx, tagNTDIR *record, quint64 maxFileBytes)
    : m_ctx(ctx), m_rec(record), m_info(ctx.infoText ? ctx.infoText : &m_scratch), m_reader(ctx, false),
      m_extent(m_reader, maxFileBytes)
{
}

bool TiffRawFile::Open(Orders orders)
{
    if (!m_rec)
        return false;
    *m_rec = tagNTDIR();
    m_header = m_reader.Bytes(0, 16);
    if (m_header.size() < 16)
        return false;
    const bool ii = m_header.startsWith("II"), mm = m_header.startsWith("MM");
    bool be = false;
    const bool tiff = TiffReader::HeaderOrder(m_header, be);
    switch (orders) {
    case Orders::Little:
        if (!tiff || be)
            return false;
        break;
    case Orders::Big:
        if (!tiff || !be)
            return false;
        break;
    case Orders::Both:
        if (!tiff)
            return false;
        break;
    // Takes the order from the mark alone, for formats whose bytes 2 and 3 are not the usual TIFF
    // number.
    case Orders::AnyMark:
        if (!ii && !mm)
            return false;
        be = mm;
        break;
    }
    m_be = be;
    m_reader.SetBigEndian(be);
    return true;
}

quint32 TiffRawFile::Ifd0Offset() const
{
    return ParserHelpers::ReadUInt32(m_header.constData() + 4, m_be);
}

bool TiffRawFile::ReadIfd0(quint16 makerTag, quint16 dateTag)
{
    if (!m_reader.ReadDirectory(Ifd0Offset(), m_ifd0))
        return false;
    TakeTexts(m_ifd0, makerTag, dateTag);
    return true;
}

void TiffRawFile::TakeTexts(const TiffDirectory &dir, quint16 makerTag, quint16 dateTag)
{
    // A maker tag of 0 skips the model and the date as well, while a date tag of 0 skips only the
    // date.
    if (makerTag == 0)
        return;
    if (const TiffEntry *maker = dir.Find(makerTag))
        m_name.TakeMaker(m_reader.Value(*maker, kMaxTextValue));
    if (const TiffEntry *model = dir.Find(TiffTag::Model))
        m_name.TakeModel(m_reader.Value(*model, kMaxTextValue - 1));
    if (dateTag == 0)
        return;
    if (const TiffEntry *date = dir.Find(dateTag)) {
        const QByteArray value = m_reader.Value(*date, kMaxDateValue);
        if (!value.isEmpty())
            m_name.SetDate(value);
    }
}

quint64 TiffRawFile::StripEnd(const TiffDirectory &dir)
{
    const TiffEntry *offsets = dir.Find(TiffTag::StripOffsets);
    const TiffEntry *counts = dir.Find(TiffTag::StripByteCounts);
    if (!offsets || !counts || offsets->count == 0 || counts->count == 0)
        return 0;
    // With the last offset at 8192 and the last count 1000, the end is FilePos(8192) + 1000;
    // earlier strips are not looked at.
    quint32 o = 0, c = 0;
    if (!m_reader.Element(*offsets, offsets->count - 1, o) || !m_reader.Element(*counts, counts->count - 1, c))
        return 0;
    return m_reader.FilePos(o) + c;
}

void TiffRawFile::Finish(quint64 size, bool emptyText, bool previewOnly, PreviewDefault rule)
{
    // Previews are checked before NoteRange sees them, so that a damaged one cannot stretch the
    // size.
    ParserHelpers::DropPreviewsPast(m_rec, m_extent.MaxEnd());
    // A size past the limit counts as unknown, so the extent replaces it unless previewOnly skips
    // the walk.
    if (size > m_extent.MaxEnd())
        size = 0;
    if (!previewOnly) {
        m_extent.Walk(Ifd0Offset());
        m_extent.NoteRange(m_rec->Preview1Offset, m_rec->Preview1Length);
        m_extent.NoteRange(m_rec->Preview2Offset, m_rec->Preview2Length);
        size = qMax(size, m_extent.End());
    }
    m_rec->Size = size;
    const bool noPreview = rule == PreviewDefault::WhenNoOffset ? m_rec->Preview1Offset == 0
                                                                : m_rec->Preview1Length == 0;
    if (noPreview)
        m_rec->Preview1Length = quint32(size);
    m_name.Compose(*m_info, m_rec, emptyText);
}

bool TiffRawFile::ReadJpegPair(quint64 dirOffset, quint64 &offset, quint32 &length)
{
    TiffDirectory dir;
    if (dirOffset == 0 || !m_reader.ReadDirectory(dirOffset, dir))
        return false;
    const TiffEntry *start = dir.Find(TiffTag::JpegOffset);
    const TiffEntry *bytes = dir.Find(TiffTag::JpegLength);
    // A missing tag leaves the caller's value untouched, and the result tells only whether a
    // length was found.
    if (start)
        offset = start->value;
    if (bytes)
        length = bytes->value;
    return bytes != nullptr;
}

quint32 TiffRawFile::FirstSubIfd(const TiffDirectory &dir)
{
    const TiffEntry *sub = dir.Find(TiffTag::SubIfds);
    // Stays 0 without a SubIfds entry, so callers test for 0 before reading the directory.
    quint32 first = 0;
    if (sub)
        m_reader.Element(*sub, 0, first);
    return first;
}
