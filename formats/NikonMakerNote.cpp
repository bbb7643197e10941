/*
 * Reads a Nikon maker note through the TIFF header inside it. Read must succeed first: it sets the
 * base, byte order and directory that Quality and Preview then use.
 */
#include "formats/NikonMakerNote.h"

#include "formats/TiffTags.h"

bool NikonMakerNote::Read(const ParserContext &ctx, quint64 pos)
{
    m_base = pos + kHeaderOffset;
    // The probe's byte order has no effect, as only raw bytes are taken.
    TiffReader probe(ctx, false, m_base);
    if (!TiffReader::HeaderOrder(probe.Bytes(0, 8), m_be))
        return false;
    TiffReader r(ctx, m_be, m_base);
    quint32 ifd = 0;
    return r.U32At(4, ifd) && r.ReadDirectory(ifd, m_dir);
}

QByteArray NikonMakerNote::Quality(const ParserContext &ctx) const
{
    const TiffEntry *e = m_dir.Find(kQuality);
    if (!e)
        return QByteArray();
    TiffEntry head = *e;
    head.count = qMin<quint32>(head.count, 8);
    return TiffReader(ctx, m_be, m_base).Value(head, 8);
}

bool NikonMakerNote::Preview(const ParserContext &ctx, quint64 &offset, quint32 &length) const
{
    const TiffEntry *e = m_dir.Find(kPreviewIfd);
    if (!e)
        return false;
    TiffReader r(ctx, m_be, m_base);
    TiffDirectory preview;
    if (!r.ReadDirectory(e->value, preview))
        return false;
    // With the note at 1000, the base is 1010 and a start of 200 gives 1210. A missing tag leaves
    // the caller's value untouched.
    if (const TiffEntry *start = preview.Find(TiffTag::JpegOffset))
        offset = m_base + start->value;
    if (const TiffEntry *bytes = preview.Find(TiffTag::JpegLength))
        length = bytes->value;
    return true;
}
