#pragma once

#include <QMutex>
#include <QtGlobal>

#include <vector>

// What a reader and its copies read ahead of small reads that follow one
// another (a walk's folders, the first clusters of its files, a parser's
// blocks), where nothing else reads ahead of them: a few streams of such
// reads, each with the stretch last read ahead of it. Their own: another
// reader of the source may count its offsets otherwise. A stretch serves
// only the piece of work and the medium it was read in.
class ReadAheadStreams
{
public:
    static constexpr int Streams = 16;

    // What a small read of [offset, offset + length) finds.
    enum class Found {
        Served,  // its bytes, copied out of a stretch read ahead
        Follows, // it follows the last read of a stream (*stream), by at most `gap` bytes
        New      // a stream of its own begins with it, in place of the one taken over longest ago
    };
    Found Find(quint64 offset, quint64 length, quint64 work, quint64 generation, quint64 gap, unsigned char *out,
               int *stream);
    // A stream, as it was when a read found it: the piece of work and the
    // medium its stretch is read in.
    struct Place
    {
        int stream;
        quint64 work;
        quint64 generation;
    };
    // Keeps the stretch read ahead of a stream's read, from begin on, unless
    // the stream was taken over since it was found.
    void Keep(const Place &place, quint64 begin, std::vector<unsigned char> bytes);

private:
    static constexpr quint64 None = ~quint64(0);
    // A stream of small reads that follow one another, and the stretch read
    // ahead of them (none while begin == end).
    struct Stream
    {
        quint64 work = 0;       // the piece of work it was read in
        quint64 generation = 0; // the medium it was read from
        quint64 last = None;    // where the stream's last read ended
        quint64 begin = 0;
        quint64 end = 0;
        std::vector<unsigned char> bytes;
    };

    QMutex m_mutex; // guards what follows
    Stream m_streams[Streams];
    unsigned m_next = 0;
};
