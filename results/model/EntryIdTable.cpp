/*
 * Gives each id a numbered slot and finds it again by hashing into an index of slot numbers.
 * FindOrAdd makes a slot without any bits, and Set then marks what it holds. The per-part counts
 * follow the bits, and when all are zero the storage is released. A slot without bits does not
 * hold the table open, so a new one should get its part before anything is taken out elsewhere.
 */
#include "results/model/EntryIdTable.h"

#include <limits>

int EntryIdTable::Index(Part part)
{
    // Expects a single bit and returns its position: SecondParent, 16, is halved four times and
    // gives 4.
    int n = 0;
    for (quint8 bit = part; bit > 1; bit >>= 1)
        ++n;
    return n;
}

size_t EntryIdTable::Mix(qint64 id)
{
    quint64 x = quint64(id);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return size_t(x);
}

qsizetype EntryIdTable::Find(qint64 id) const
{
    if (m_index.empty())
        return -1;
    const size_t mask = m_index.size() - 1;
    // Must step exactly as Place does, or stored ids would be missed.
    for (size_t b = Mix(id) & mask, step = 1;; b = (b + step++) & mask) {
        const quint32 n = m_index[b];
        if (n == 0)
            return -1;
        if (At(qsizetype(n) - 1).Id == id)
            return qsizetype(n) - 1;
    }
}

qsizetype EntryIdTable::FindOrAdd(qint64 id)
{
    const qsizetype found = Find(id);
    if (found >= 0)
        return found;
    Q_ASSERT(m_slotCount < qsizetype(std::numeric_limits<quint32>::max()));
    // At most four buckets in five are used, so every probe meets a free
    // one; the probe steps grow by one (1, 2, 3 ...), which on a power-of-two
    // index visits every bucket and breaks up runs of used ones.
    if (size_t(m_slotCount + 1) * 5 > m_index.size() * 4)
        Grow();
    if (m_slotCount % kBlockSlots == 0)
        m_blocks.push_back(std::make_unique<SlotBlock>());
    const qsizetype slot = m_slotCount++;
    At(slot).Id = id;
    Place(m_index, id, slot);
    return slot;
}

void EntryIdTable::Grow()
{
    // Buckets depend on the index size, so every slot is placed again, while slot numbers stay the
    // same. With 1024 buckets, the 820th id triggers this (4100 > 4096).
    const size_t buckets = m_index.empty() ? 1024 : m_index.size() * 2;
    std::vector<quint32> index(buckets, 0);
    for (qsizetype slot = 0; slot < m_slotCount; ++slot)
        Place(index, At(slot).Id, slot);
    m_index.swap(index);
}

void EntryIdTable::Place(std::vector<quint32> &index, qint64 id, qsizetype slot)
{
    const size_t mask = index.size() - 1;
    size_t b = Mix(id) & mask;
    for (size_t step = 1; index[b] != 0; ++step)
        b = (b + step) & mask;
    index[b] = quint32(slot + 1);
}

void EntryIdTable::Set(qsizetype slot, Part part)
{
    quint8 &bits = Block(slot).Bits[slot % kBlockSlots];
    // Setting a part twice must count once.
    if (!(bits & part))
        ++m_partCount[Index(part)];
    bits |= part;
}

void EntryIdTable::Unset(qsizetype slot, quint8 parts)
{
    quint8 &bits = Block(slot).Bits[slot % kBlockSlots];
    for (int n = 0; n < PartCount; ++n)
        if (bits & parts & (1u << n))
            --m_partCount[n];
    bits &= quint8(~parts);
    FreeIfEmpty();
}

void EntryIdTable::Drop(quint8 parts)
{
    bool any = false;
    for (int n = 0; n < PartCount; ++n)
        if (parts & (1u << n)) {
            any = any || m_partCount[n] > 0;
            m_partCount[n] = 0;
        }
    if (any)
        for (qsizetype slot = 0; slot < m_slotCount; ++slot)
            Block(slot).Bits[slot % kBlockSlots] &= quint8(~parts);
    FreeIfEmpty();
}

void EntryIdTable::FreeIfEmpty()
{
    for (qsizetype n : m_partCount)
        if (n > 0)
            return;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    // Swapping releases the memory; clear() would keep the capacity.
    std::vector<quint32>().swap(m_index);
    m_slotCount = 0;
}
