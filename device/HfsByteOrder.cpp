/*
 * Rewrites big-endian HFS structures in place as host-order integers, so that the buffer can
 * afterwards be read through native fields. Both entry points ignore a null pointer and otherwise
 * need the whole structure to be writable. On a little-endian host a second call would swap the
 * fields back, so each buffer is converted exactly once.
 */
#include "device/HfsByteOrder.h"

#include <QtEndian>

#include <cstring>

namespace {

void Fix16(unsigned char *base, size_t offset)
{
    const quint16 v = qFromBigEndian<quint16>(base + offset);
    std::memcpy(base + offset, &v, sizeof v);
}

void Fix32(unsigned char *base, size_t offset)
{
    // The offsets need not be multiples of the field's width (2 and 6 in the master directory
    // block), so the value is copied bytewise, not through a quint32 pointer.
    const quint32 v = qFromBigEndian<quint32>(base + offset);
    std::memcpy(base + offset, &v, sizeof v);
}

void Fix64(unsigned char *base, size_t offset)
{
    const quint64 v = qFromBigEndian<quint64>(base + offset);
    std::memcpy(base + offset, &v, sizeof v);
}

// An HFS Plus fork record: logical size, clump size, total blocks, eight extents.
void FixForkData(unsigned char *base, size_t offset)
{
    Fix64(base, offset);
    Fix32(base, offset + 8);
    Fix32(base, offset + 12);
    for (size_t e = 0; e < 8; ++e) {
        Fix32(base, offset + 16 + e * 8);
        Fix32(base, offset + 20 + e * 8);
    }
}

} // namespace

void SwapHfsMasterDirectoryBlock(void *mdb)
{
    if (!mdb)
        return;
    unsigned char *b = static_cast<unsigned char *>(mdb);
    static const size_t fields32[] = {2, 6, 20, 24, 30, 64, 70, 74, 78, 84, 88, 130, 146};
    static const size_t fields16[] = {10, 12, 14, 16, 18, 28, 34, 68, 82, 124, 126, 128};
    for (size_t off : fields32)
        Fix32(b, off);
    for (size_t off : fields16)
        Fix16(b, off);
    // Three extents (start block, block count) of the extents and catalog files.
    for (size_t off = 134; off < 146; off += 2)
        Fix16(b, off);
    for (size_t off = 150; off < 162; off += 2)
        Fix16(b, off);
}

void SwapHfsPlusVolumeHeader(void *header)
{
    if (!header)
        return;
    unsigned char *b = static_cast<unsigned char *>(header);
    // Bytes 0 to 3 and 80 to 111 are skipped; the last fork ends at 432 + 80 = 512, the header's
    // size.
    for (size_t off = 4; off <= 68; off += 4)
        Fix32(b, off);
    Fix64(b, 72);
    for (size_t fork : {size_t(112), size_t(192), size_t(272), size_t(352), size_t(432)})
        FixForkData(b, fork);
}
