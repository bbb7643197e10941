#include "device/ReadAheadStreams.h"

#include <QMutexLocker>

#include <cstring>

ReadAheadStreams::Found ReadAheadStreams::Find(quint64 offset, quint64 length, quint64 work, quint64 generation,
                                               quint64 gap, unsigned char *out, int *stream)
{
    const quint64 end = offset + length;
    *stream = -1;
    QMutexLocker lock(&m_mutex);
    for (int k = 0; k < Streams; ++k) {
        Stream &a = m_streams[k];
        if (a.work != work || a.generation != generation)
            continue;
        if (offset >= a.begin && end <= a.end) {
            // Read ahead of it: proves nothing of the medium now.
            std::memcpy(out, a.bytes.data() + (offset - a.begin), size_t(length));
            a.last = end;
            return Found::Served;
        }
        if (*stream < 0 && a.last != None && offset >= a.last && offset - a.last <= gap)
            *stream = k;
    }
    if (*stream >= 0) {
        m_streams[*stream].last = end;
        return Found::Follows;
    }
    // Read ahead of from its next read on.
    Stream &a = m_streams[m_next++ % Streams];
    a.work = work;
    a.generation = generation;
    a.last = end;
    a.begin = a.end = 0;
    return Found::New;
}

void ReadAheadStreams::Keep(const Place &place, quint64 begin, std::vector<unsigned char> bytes)
{
    QMutexLocker lock(&m_mutex);
    Stream &a = m_streams[place.stream];
    if (a.work == place.work && a.generation == place.generation) {
        a.begin = begin;
        a.end = begin + bytes.size();
        a.bytes = std::move(bytes);
    }
}
