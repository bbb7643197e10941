/*
 * Recognises a file by its header, then gathers previews, file size and picture size from ten-byte
 * little-endian records. Run searches for one known record, and WalkRecords goes on from behind
 * it, filling the result and keeping a few values in members. ReadSize then uses those values, so
 * it has to come after the walk.
 */
#include "formats/CrwRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/RawNameParts.h"
#include "formats/TiffReader.h"
#include "formats/tagNTDIR.h"

namespace {

// Records walked after the searched one, at most.
constexpr int kMaxRecords = 1024;
// The image information lies at most this far into the properties heap.
constexpr quint32 kMaxInfoOffset = 128;
const QByteArray kSensorRecord("\x31\x10\x22\x00\x00\x00", 6);

enum Tag : quint16 {
    FileName = 0x0816,
    ImageInfo = 0x1810,
    Skipped = 0x2807,
    JpegFromRaw = 0x2007,
    Thumbnail = 0x2008,
    PropertiesTable = 0x300B,
    Closing = 0x300A,
};

class CrwWalk
{
public:
    CrwWalk(const ParserContext &ctx, tagNTDIR *record, bool previewOnly)
        : m_ctx(ctx), m_rec(record), m_previewOnly(previewOnly), m_reader(ctx, false) {}

    bool Run(QString &info);

private:
    // Walks the records from `r`; false when it stopped at a preview.
    bool WalkRecords(quint64 r);
    void ReadSize(QString &info);

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    const bool m_previewOnly;
    TiffReader m_reader; // little-endian, at the file's start
    // Header length, read from byte 2; the offsets held in records count from here.
    quint64 m_h = 0;
    quint64 m_limit = 0; // where the search and the walk end
    // Left by the walk for ReadSize: m_a from FileName, m_b from ImageInfo, m_v from Closing, each
    // 0 if its record was not met.
    quint32 m_a = 0, m_b = 0, m_v = 0;
};

bool CrwWalk::Run(QString &info)
{
    *m_rec = tagNTDIR();
    const QByteArray head = m_reader.Bytes(0, 14);
    if (!head.startsWith("II") || head.mid(6, 8) != "HEAPCCDR")
        return false;
    m_h = m_reader.U32Or(2);
    m_limit = qMin(m_ctx.BytesLeft(), CrwRecogniser::kMaxFileBytes);
    // One past the last start where the whole pattern fits: a limit of 100 gives 101 - 6 = 95, so
    // 94 is the last. The inner qMin keeps a tiny limit from wrapping below zero.
    const quint64 lastStart = m_limit + 1 - qMin<quint64>(m_limit + 1, quint64(kSensorRecord.size()));
    const quint64 c = m_h < lastStart ? m_ctx.Find(m_h, lastStart, kSensorRecord) : ParserContext::NotFound;
    // The header alone decides recognition: with no match the result is still true, with a size of
    // 0.
    if (c != ParserContext::NotFound && !m_ctx.Aborted()) {
        if (WalkRecords(c + quint64(kSensorRecord.size())))
            ReadSize(info);
    }
    // A size or preview that ends past what a CRW file holds is damaged.
    if (m_rec->Size > CrwRecogniser::kMaxFileBytes)
        m_rec->Size = 0;
    ParserHelpers::DropPreviewsPast(m_rec, CrwRecogniser::kMaxFileBytes);
    // Comes after the limit checks, so the length copied is 0 for a rejected size and otherwise
    // fits 32 bits.
    if (m_rec->Preview1Offset == 0)
        m_rec->Preview1Length = quint32(m_rec->Size);
    return true;
}

bool CrwWalk::WalkRecords(quint64 r)
{
    for (int n = 0; n < kMaxRecords && r + 2 <= m_limit && !m_ctx.Aborted(); ++n) {
        quint16 tag = 0;
        if (!m_reader.U16At(r, tag))
            return true;
        // Within a record the tag is at 0, the length at 2 and the offset at 6.
        switch (tag) {
        case FileName: m_a = m_reader.U32Or(r + 6); break;
        case ImageInfo: m_b = m_reader.U32Or(r + 6); break;
        case JpegFromRaw:
        case Thumbnail: {
            const bool first = tag == JpegFromRaw;
            (first ? m_rec->Preview1Offset : m_rec->Preview2Offset) = m_h + m_reader.U32Or(r + 6);
            (first ? m_rec->Preview1Length : m_rec->Preview2Length) = m_reader.U32Or(r + 2);
            if (m_previewOnly)
                return false;
            break;
        }
        // Together with the common step of 10 this moves on 16 bytes, over the 6 that lie between
        // the records of two tables.
        case PropertiesTable: r += 6; break;
        case Closing: {
            // The root table: its count, its records and the offset that ends
            // the file.
            m_v = m_reader.U32Or(r + 6);
            const quint64 table = m_h + m_reader.U32Or(r + 10);
            quint16 count = 0;
            m_reader.U16At(table, count);
            // Ten bytes a record plus 6 for the count and the closing offset: 3 records end the
            // file at table + 36. A count that is negative as a signed number is taken as 0.
            m_rec->Size = table + 10 * quint64(qMax(0, int(qint16(count)))) + 6;
            return true;
        }
        default: break;
        }
        r += 10;
    }
    return true;
}

void CrwWalk::ReadSize(QString &info)
{
    // Widening the first operand keeps the sum of three 32-bit values from wrapping.
    if (quint64(m_v) + m_h + m_a > m_limit)
        return;
    const quint64 p = quint64(m_v) + m_h + qMin(m_b, kMaxInfoOffset);
    quint32 width = 0, height = 0;
    if (!m_reader.U32At(p, width) || !m_reader.U32At(p + 4, height))
        return;
    RawNameParts name;
    name.SetSize(width, height);
    name.Compose(info, m_rec, false);
}

} // namespace

bool CrwRecogniser::GetCrwFileSize(const ParserContext &ctx, tagNTDIR *record, quint8 previewOnly)
{
    if (!record)
        return false;
    QString scratch;
    CrwWalk walk(ctx, record, previewOnly != 0);
    return walk.Run(ctx.infoText ? *ctx.infoText : scratch);
}
