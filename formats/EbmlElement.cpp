/*
 * Decodes an element header in two variable-length steps, id then size, and fills the caller's
 * struct only once both have proved valid.
 */
#include "formats/EbmlElement.h"

namespace {

// Bytes of the variable-length number whose first byte is `first` (1 to 8),
// 0 for a first byte of zero.
int VintLength(quint8 first)
{
    for (int n = 1; n <= 8; ++n)
        if (first & (0x80 >> (n - 1)))
            return n;
    return 0;
}

} // namespace

bool EbmlElement::Read(FileBytes &bytes, quint64 pos, EbmlElement &out)
{
    quint8 first = 0;
    if (!bytes.U8(pos, first))
        return false;
    const int idLength = VintLength(first);
    if (idLength == 0 || idLength > 4)
        return false;
    // Room for the longest id (4) and the longest size field (8).
    uchar head[12];
    if (!bytes.Get(pos, head, quint64(idLength) + 1))
        return false;
    quint32 id = 0;
    for (int i = 0; i < idLength; ++i)
        id = id << 8 | head[i];
    const int sizeLength = VintLength(head[idLength]);
    if (sizeLength == 0 || !bytes.Get(pos + quint64(idLength), head + idLength, quint64(sizeLength)))
        return false;
    // Unlike the id, the size drops its marker bit: bytes 40 02 give length 2, mask 0x3F and size
    // 2.
    quint64 size = head[idLength] & (0xFF >> sizeLength);
    bool allOnes = size == quint64(0xFF >> sizeLength);
    for (int i = 1; i < sizeLength; ++i) {
        size = size << 8 | head[idLength + i];
        allOnes = allOnes && head[idLength + i] == 0xFF;
    }
    const quint64 data = pos + quint64(idLength + sizeLength);
    // Keeps End() from wrapping; an unknown size is exempt because it is stored as 0.
    if (data < pos || (!allOnes && size > ~quint64(0) - data))
        return false;
    out.id = id;
    out.pos = pos;
    out.data = data;
    out.unknownSize = allOnes;
    out.size = allOnes ? 0 : size;
    return true;
}
