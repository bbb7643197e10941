#pragma once

#include <QtGlobal>

#include <vector>

// A bit per cluster number: the cluster map of a volume (in use or claimed),
// the clusters already met in a chain, the folders already walked. Bits past
// the size read as clear and cannot be set.
class ClusterBits
{
public:
    ClusterBits() = default;
    explicit ClusterBits(quint64 size) { Reset(size); }

    // size clear bits; false (and no bits) when that much memory is not there.
    bool Reset(quint64 size);
    void Release();

    quint64 Size() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }
    bool Test(quint64 index) const
    {
        return index < m_size && (m_words[size_t(index >> 6)] >> (index & 63)) & 1;
    }
    void Set(quint64 index)
    {
        if (index < m_size)
            m_words[size_t(index >> 6)] |= quint64(1) << (index & 63);
    }
    void Clear(quint64 index)
    {
        if (index < m_size)
            m_words[size_t(index >> 6)] &= ~(quint64(1) << (index & 63));
    }
    // Sets the bit; true when it was set already.
    bool TestAndSet(quint64 index)
    {
        const bool was = Test(index);
        Set(index);
        return was;
    }
    // The first clear bit at or after from; Size() when there is none.
    quint64 NextClear(quint64 from) const;
    quint64 CountSet() const;

private:
    std::vector<quint64> m_words;
    quint64 m_size = 0;
};
