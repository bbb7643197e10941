#pragma once

// A whole volume as a fuzz input, kept small: a volume of up to 64 MiB is
// mostly zeros and long runs of one byte, so an input holds only its length
// and the pieces that are not zeros. make_volume_seeds.py writes real volumes
// in this form; the fuzzer changes their bytes, their places and their
// lengths alike.
//
//   u32 LE  the volume's length in 512-byte sectors (cut to MaxSectors)
//   then, until the input ends, pieces:
//   u32 LE  first sector
//   u16 LE  n: bit 15 clear: n sectors of data follow (the input may end
//           inside them; the rest reads as zeros); bit 15 set: one byte
//           follows that fills (n & 0x7FFF) sectors
//
// Later pieces lie over earlier ones; whatever no piece covers reads as
// zeros. Reads past the volume's end return what lies before it.

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class FuzzVolumeImage
{
public:
    static constexpr quint64 SectorBytes = 512;
    static constexpr quint64 MaxSectors = quint64(64) << 11; // 64 MiB

    FuzzVolumeImage(const uint8_t *data, size_t size)
    {
        if (size < 4)
            return;
        m_sectors = std::min<quint64>(Le(data, 4), MaxSectors);
        size_t at = 4;
        while (at + 6 <= size) {
            Piece p;
            p.First = Le(data + at, 4);
            const quint32 n = quint32(Le(data + at + 4, 2));
            at += 6;
            if (n & 0x8000) {
                if (at >= size)
                    break;
                p.Count = n & 0x7FFF;
                p.Fill = data[at];
                at += 1;
            } else {
                p.Count = n;
                p.Data = data + at;
                const quint64 want = quint64(n) * SectorBytes;
                p.DataBytes = size_t(std::min<quint64>(want, size - at));
                at += p.DataBytes;
            }
            if (p.Count > 0 && p.First < m_sectors)
                m_pieces.push_back(p);
        }
    }

    quint64 Sectors() const { return m_sectors; }
    quint64 Bytes() const { return m_sectors * SectorBytes; }

    // Bytes [offset, offset + count) of the volume into buffer: the number
    // of bytes that lie on the volume (0 past its end).
    qint64 Read(quint64 offset, void *buffer, size_t count) const
    {
        if (offset >= Bytes())
            return 0;
        const quint64 n = std::min<quint64>(count, Bytes() - offset);
        auto *out = static_cast<unsigned char *>(buffer);
        std::memset(out, 0, size_t(n));
        const quint64 end = offset + n;
        for (const Piece &p : m_pieces) {
            const quint64 pFirst = p.First * SectorBytes;
            const quint64 pEnd = pFirst + quint64(p.Count) * SectorBytes;
            const quint64 from = std::max(pFirst, offset);
            const quint64 to = std::min(pEnd, end);
            if (from >= to)
                continue;
            if (!p.Data) {
                std::memset(out + (from - offset), p.Fill, size_t(to - from));
                continue;
            }
            // The piece's data, then zeros where the input ended inside it.
            const quint64 dataEnd = pFirst + p.DataBytes;
            if (from < dataEnd) {
                const quint64 copyTo = std::min(to, dataEnd);
                std::memcpy(out + (from - offset), p.Data + (from - pFirst), size_t(copyTo - from));
                if (copyTo < to)
                    std::memset(out + (copyTo - offset), 0, size_t(to - copyTo));
            } else {
                std::memset(out + (from - offset), 0, size_t(to - from));
            }
        }
        return qint64(n);
    }

private:
    struct Piece
    {
        quint64 First = 0;
        quint32 Count = 0;
        const uint8_t *Data = nullptr;
        size_t DataBytes = 0;
        unsigned char Fill = 0;
    };

    static quint64 Le(const uint8_t *p, int bytes)
    {
        quint64 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }

    quint64 m_sectors = 0;
    std::vector<Piece> m_pieces;
};
