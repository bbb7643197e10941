/*
 * Manages the bitmap's 64-bit words: index 70 is bit 6 of word 1.
 */
#include "fs/common/ClusterBits.h"

#include <new>

bool ClusterBits::Reset(quint64 size)
{
    // The old bits go first, so a failed allocation leaves a map of size 0.
    Release();
    const quint64 words = (size + 63) / 64;
    if (words > quint64(m_words.max_size()))
        return false;
    try {
        m_words.assign(size_t(words), 0);
    } catch (const std::bad_alloc &) {
        m_words.clear();
        return false;
    }
    m_size = size;
    return true;
}

void ClusterBits::Release()
{
    std::vector<quint64>().swap(m_words);
    m_size = 0;
}

quint64 ClusterBits::NextClear(quint64 from) const
{
    quint64 i = from;
    while (i < m_size) {
        const quint64 word = m_words[size_t(i >> 6)];
        // A full word is jumped only from its first bit: starting at 70, bits 70 to 127 are tested
        // singly.
        if (word == ~quint64(0) && (i & 63) == 0) {
            i += 64;
            continue;
        }
        if (!((word >> (i & 63)) & 1))
            return i;
        ++i;
    }
    return m_size;
}

quint64 ClusterBits::CountSet() const
{
    quint64 n = 0;
    // The unused bits of the last word stay zero, so they need no mask here.
    for (quint64 w : m_words)
        n += quint64(__builtin_popcountll(w));
    return n;
}
