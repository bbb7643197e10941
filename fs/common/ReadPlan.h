#pragma once

#include <QtGlobal>

#include <vector>

// Where the bytes of one found file lie on the device, in file order: byte
// ranges from the start of the device, neighbours merged. All 64-bit.
struct ByteExtent
{
    quint64 Offset = 0;
    quint64 Length = 0;
};

class ReadPlan
{
public:
    void Append(quint64 deviceOffset, quint64 length);
    // Keeps at most size bytes (a chain longer than the file is cut at its size).
    void Truncate(quint64 size);

    const std::vector<ByteExtent> &Extents() const { return m_extents; }
    quint64 Bytes() const { return m_bytes; }
    bool IsEmpty() const { return m_bytes == 0; }

private:
    std::vector<ByteExtent> m_extents;
    quint64 m_bytes = 0;
};
