/*
 * Finds the furthest byte a directory tree references by working through a queue of directory
 * offsets. Walk reads a directory, has NoteDirectory turn its contents into byte ranges, and lets
 * Queue add the pointers it holds. The ranges all pass through NoteRange, the one place where
 * m_end grows, so a refused range leaves the result as it was.
 */
#include "formats/TiffTreeExtent.h"

#include "formats/ParserHelpers.h"
#include "formats/TiffTags.h"

namespace {
// Sub-directory pointers of one SubIFDs entry followed at most.
constexpr quint32 kMaxSubIfds = 16;
} // namespace

bool TiffTreeExtent::NoteRange(quint64 pos, quint64 length)
{
    if (length == 0)
        return true;
    // Tested before the sum below is formed, so a damaged length cannot raise m_end.
    if (!ParserHelpers::RangeFits(pos, length, m_maxEnd))
        return false;
    m_end = qMax(m_end, pos + length);
    return true;
}

void TiffTreeExtent::Walk(quint64 ifd0)
{
    QList<quint64> todo{ifd0};
    // m_seen holds only directories that were read, so failed reads do not use up the limit.
    while (!todo.isEmpty() && m_seen.size() < kMaxDirectories) {
        if (m_reader.Context().Aborted())
            return;
        const quint64 offset = todo.takeFirst();
        const quint64 pos = m_reader.FilePos(offset);
        if (offset == 0 || m_seen.contains(pos) || pos >= m_maxEnd)
            continue; // no directory, one already read (a cycle ends here), or one no file reaches
        TiffDirectory dir;
        if (!m_reader.ReadDirectory(offset, dir))
            continue;
        m_seen.insert(pos);
        NoteDirectory(m_reader, dir);
        for (const TiffEntry &e : dir.entries)
            Queue(e, todo);
        // Queued behind this directory's own sub-directories, which are therefore visited first.
        if (dir.next != 0)
            todo.append(dir.next);
    }
}

void TiffTreeExtent::Queue(const TiffEntry &e, QList<quint64> &todo)
{
    switch (e.tag) {
    case TiffTag::SubIfds: {
        QVector<quint32> subs;
        if (m_reader.Elements(e, kMaxSubIfds, subs)) {
            for (quint32 s : subs)
                todo.append(s);
        }
        break;
    }
    case TiffTag::ExifIfd:
    case TiffTag::GpsIfd:
    case TiffTag::InteropIfd:
        todo.append(e.value);
        break;
    default:
        break;
    }
}

// Offsets become file positions through the reader passed in, so it must be the one that read dir;
// the ranges still go into this object's m_end.
void TiffTreeExtent::NoteDirectory(TiffReader &reader, const TiffDirectory &dir)
{
    NoteRange(reader.FilePos(dir.offset), dir.End() - dir.offset);
    for (const TiffEntry &e : dir.entries) {
        // Values longer than a 32-bit offset can address are no values.
        if (!e.IsInline() && e.ValueBytes() <= 0xFFFFFFFFu)
            NoteRange(reader.FilePos(e.value), e.ValueBytes());
    }
    // The loop above covers at most the arrays that list strips and tiles, not the image data they
    // point at.
    NotePairs(reader, dir, TiffTag::StripOffsets, TiffTag::StripByteCounts);
    NotePairs(reader, dir, TiffTag::TileOffsets, TiffTag::TileByteCounts);
    NoteJpeg(reader, dir);
}

// Each strip (or tile) ends at its offset plus its byte count.
void TiffTreeExtent::NotePairs(TiffReader &reader, const TiffDirectory &dir, quint16 offsetsTag, quint16 countsTag)
{
    const TiffEntry *offsets = dir.Find(offsetsTag);
    const TiffEntry *counts = dir.Find(countsTag);
    if (!offsets || !counts)
        return;
    // Only complete pairs count: 10 offsets with 8 byte counts give 8 ranges.
    const quint32 n = qMin(offsets->count, counts->count);
    if (n == 0)
        return;
    QVector<quint32> o, c;
    if (n <= kMaxArrayElements && reader.Elements(*offsets, kMaxArrayElements, o)
        && reader.Elements(*counts, kMaxArrayElements, c)) {
        for (quint32 i = 0; i < n; ++i)
            NoteRange(reader.FilePos(o[int(i)]), c[int(i)]);
        return;
    }
    // Reached when the arrays are too long or cannot be read whole. With n = 5000 only element
    // 4999 of each is read, so the result rests on the last strip lying furthest.
    quint32 lastOffset = 0, lastCount = 0;
    if (reader.Element(*offsets, n - 1, lastOffset) && reader.Element(*counts, n - 1, lastCount))
        NoteRange(reader.FilePos(lastOffset), lastCount);
}

void TiffTreeExtent::NoteJpeg(TiffReader &reader, const TiffDirectory &dir)
{
    const TiffEntry *start = dir.Find(TiffTag::JpegOffset);
    const TiffEntry *length = dir.Find(TiffTag::JpegLength);
    if (start && length)
        NoteRange(reader.FilePos(start->value), length->value);
}
