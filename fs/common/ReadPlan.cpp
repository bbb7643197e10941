/*
 * Builds a file's device extents in file order and cuts them to a size, keeping the byte total
 * equal to the sum of the extent lengths.
 */
#include "fs/common/ReadPlan.h"

void ReadPlan::Append(quint64 deviceOffset, quint64 length)
{
    if (length == 0)
        return;
    if (!m_extents.empty()) {
        ByteExtent &last = m_extents.back();
        // Offset 0, length 4096, then offset 4096, length 4096, gives one extent of 8192.
        if (last.Offset + last.Length == deviceOffset) {
            last.Length += length;
            m_bytes += length;
            return;
        }
    }
    m_extents.push_back({deviceOffset, length});
    m_bytes += length;
}

void ReadPlan::Truncate(quint64 size)
{
    if (m_bytes <= size)
        return;
    quint64 kept = 0;
    size_t i = 0;
    for (; i < m_extents.size() && kept < size; ++i) {
        ByteExtent &e = m_extents[i];
        if (e.Length > size - kept)
            e.Length = size - kept;
        kept += e.Length;
    }
    m_extents.resize(i);
    m_bytes = kept;
}
