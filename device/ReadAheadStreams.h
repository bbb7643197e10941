#pragma once

#include <QMutex>
#include <QtGlobal>

#include <cstddef>
#include <memory>

// What a reader and its copies read ahead of small reads that follow one
// another, onwards or backwards (a walk's folders, the first clusters of its
// files, a parser's blocks, the files a save reads from the last to the
// first), where nothing else reads ahead of them: a few streams of such
// reads, each with the stretch last read ahead of it. Their own: another
// reader of the source may count its offsets otherwise. A stretch serves
// only the piece of work and the medium it was read in.
class ReadAheadStreams
{
public:
    static constexpr int Streams = 16;
    // What a stretch holds, and the most a read may lie past its stream's
    // last one (or before it, backwards) to follow it. One request of the
    // medium: a loop device asks the rest of a longer one again from a piece
    // of its file that failed, so a bad area there would cost two.
    static constexpr quint64 AheadBytes = quint64(128) << 10;
    // Bytes a stretch is aligned to: a read past the cache fills it in place.
    static constexpr size_t Alignment = 4096;

    struct FreeAligned
    {
        void operator()(unsigned char *bytes) const;
    };
    using Bytes = std::unique_ptr<unsigned char[], FreeAligned>;

    // A stream, as a read found it: the piece of work and the medium its
    // stretch is read in, and which way its reads go.
    struct Place
    {
        int stream = -1;
        quint64 work = 0;
        quint64 generation = 0;
        bool backwards = false; // the reads come back towards the start: read ahead before the read
    };
    // What a small read of [offset, offset + length) finds.
    enum class Found {
        Served,  // its bytes, copied out of a stretch read ahead
        Follows, // it follows the last read of a stream (*place), onwards or backwards
        New      // a stream of its own begins with it, in place of the one taken over longest ago
    };
    Found Find(quint64 offset, quint64 length, quint64 work, quint64 generation, unsigned char *out, Place *place);
    // An aligned buffer of AheadBytes for a stretch (one given back before
    // where there is one).
    Bytes Take();
    // Keeps size bytes read ahead of a stream's read from begin on, unless
    // the stream was taken over since it was found; else gives them back.
    void Keep(const Place &place, quint64 begin, quint64 size, Bytes bytes);
    void GiveBack(Bytes bytes);

private:
    static constexpr quint64 None = ~quint64(0);
    // A stream of small reads that follow one another, and the stretch read
    // ahead of them (none while begin == end).
    struct Stream
    {
        quint64 work = 0;       // the piece of work it was read in
        quint64 generation = 0; // the medium it was read from
        quint64 first = None;   // where the stream's last read began
        quint64 last = None;    // where it ended
        quint64 begin = 0;
        quint64 end = 0;
        Bytes bytes;
    };
    void GiveBackLocked(Bytes bytes);

    QMutex m_mutex; // guards what follows
    Stream m_streams[Streams];
    unsigned m_next = 0;
    Bytes m_spare; // a stretch's bytes, to be read into again
};
