#pragma once

#include "formats/TiffReader.h"

#include <QSet>
#include <QtGlobal>

// Where a TIFF-structured file ends: the furthest byte of every directory,
// out-of-line value, strip, tile and embedded JPEG that its directories
// reference, so that a file whose last bytes are a value written behind the
// image data is not cut short.
//
// The walk follows IFD0's next links and, from every directory it reaches,
// the SubIFDs, Exif, GPS and interoperability pointers. Each directory is
// read once (a pointer back to one already read ends that branch), at most
// kMaxDirectories in all; an offset is followed only when it is not 0 and
// lies inside the 32-bit space the format addresses.
//
// The camera-RAW recognisers walk with this one, through their TiffReader
// and its read budget, and note the ranges their own format rules add
// (NoteRange); the plain TIFF recogniser measures with TiffExtent.
//
// A range that ends past `maxEnd` (what a file of the recogniser's kind can
// hold) is damaged, not a file's end: it is left out, and a directory that
// lies past it is not read, so one bad count or offset never makes a find
// of gigabytes.
class TiffTreeExtent
{
public:
    static constexpr int kMaxDirectories = 32;
    // Arrays of strip or tile offsets longer than this are judged by their
    // last element alone.
    static constexpr quint32 kMaxArrayElements = 1024;

    explicit TiffTreeExtent(TiffReader &reader, quint64 maxEnd = ~quint64(0)) : m_reader(reader), m_maxEnd(maxEnd) {}

    // Walks the tree from the directory at `ifd0` (an offset of the reader).
    void Walk(quint64 ifd0);
    // Notes what one directory read by `reader` references (its own bytes,
    // its out-of-line values, strips, tiles and JPEG stream).
    void NoteDirectory(TiffReader &reader, const TiffDirectory &dir);
    // Notes `length` bytes at file position `pos`; false (and nothing noted)
    // when they run past the file's largest end.
    bool NoteRange(quint64 pos, quint64 length);
    quint64 MaxEnd() const { return m_maxEnd; }

    // One past the furthest byte noted, as a file position; 0 before any.
    quint64 End() const { return m_end; }

private:
    void NotePairs(TiffReader &reader, const TiffDirectory &dir, quint16 offsetsTag, quint16 countsTag);
    void NoteJpeg(TiffReader &reader, const TiffDirectory &dir);
    void Queue(const TiffEntry &e, QList<quint64> &todo);

    TiffReader &m_reader;
    const quint64 m_maxEnd;
    QSet<quint64> m_seen; // file positions of the directories read
    quint64 m_end = 0;
};
