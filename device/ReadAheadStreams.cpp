/*
 * Serves small reads from bytes fetched ahead of them, and tells a caller when fetching ahead
 * pays. Find comes first; on Follows the caller fills a buffer from Take, with the mutex free
 * during the medium's read, then hands it to Keep with the Place it got, or to GiveBack if the
 * read failed.
 */
#include "device/ReadAheadStreams.h"

#include <QMutexLocker>

#include <cstring>
#include <new>

void ReadAheadStreams::FreeAligned::operator()(unsigned char *bytes) const
{
    ::operator delete[](bytes, std::align_val_t(Alignment));
}

ReadAheadStreams::Found ReadAheadStreams::Find(quint64 offset, quint64 length, quint64 work, quint64 generation,
                                               unsigned char *out, Place *place)
{
    const quint64 end = offset + length;
    int follows = -1;
    bool backwards = false;
    QMutexLocker lock(&m_mutex);
    for (int k = 0; k < Streams; ++k) {
        Stream &a = m_streams[k];
        if (a.work != work || a.generation != generation)
            continue;
        if (offset >= a.begin && end <= a.end) {
            // Read ahead of it: proves nothing of the medium now.
            std::memcpy(out, a.bytes.get() + (offset - a.begin), size_t(length));
            a.first = offset;
            a.last = end;
            return Found::Served;
        }
        // The first stream to follow is kept, but the scan goes on: a later one may hold the
        // bytes.
        if (follows >= 0 || a.last == None)
            continue;
        // With a last read ending at 4096, one starting at 135168 (4096 + 131072) still follows;
        // one at 135169 does not.
        if (offset >= a.last && offset - a.last <= AheadBytes)
            follows = k;
        else if (end <= a.first && a.first - end <= AheadBytes)
            follows = k, backwards = true;
    }
    if (follows >= 0) {
        m_streams[follows].first = offset;
        m_streams[follows].last = end;
        *place = Place{follows, work, generation, backwards};
        return Found::Follows;
    }
    // Read ahead of from its next read on.
    Stream &a = m_streams[m_next++ % Streams];
    a.work = work;
    a.generation = generation;
    a.first = offset;
    a.last = end;
    // An empty stretch serves no read of nonzero length; its old buffer stays until Keep replaces
    // it.
    a.begin = a.end = 0;
    return Found::New;
}

ReadAheadStreams::Bytes ReadAheadStreams::Take()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_spare)
            return std::move(m_spare);
    }
    return Bytes(static_cast<unsigned char *>(::operator new[](size_t(AheadBytes), std::align_val_t(Alignment))));
}

void ReadAheadStreams::Keep(const Place &place, quint64 begin, quint64 size, Bytes bytes)
{
    QMutexLocker lock(&m_mutex);
    Stream &a = m_streams[place.stream];
    if (a.work != place.work || a.generation != place.generation) {
        GiveBackLocked(std::move(bytes));
        return;
    }
    // The replaced buffer becomes the spare, so the next Take need not allocate.
    GiveBackLocked(std::move(a.bytes));
    a.begin = begin;
    a.end = begin + size;
    a.bytes = std::move(bytes);
}

void ReadAheadStreams::GiveBack(Bytes bytes)
{
    QMutexLocker lock(&m_mutex);
    GiveBackLocked(std::move(bytes));
}

void ReadAheadStreams::GiveBackLocked(Bytes bytes)
{
    // At most one spare is held: a second buffer is freed as the parameter goes out of scope.
    if (bytes && !m_spare)
        m_spare = std::move(bytes);
}
