/*
 * Locates a movie's "mdat" atom in front of its header, and a "skip" atom behind the media data.
 * MediaPointerOffset tells where the pointer is stored, FindMedia turns the pointer's value into a
 * sector and probes there, and TrailingSkip works from the sector and size of the media data. No
 * state is kept between calls.
 */
#include "formats/CameraMovieLayout.h"

#include <cstring>
#include <vector>

namespace {

// Places tried for the media data: where the pointer leads, then a unit
// further back each time.
constexpr int kProbes = 5;

quint32 BigEndian32(const char *p)
{
    // Plain char may be signed; without the cast a byte such as 0x80 would spread its sign into
    // the higher bits.
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

} // namespace

int CameraMovieLayout::MediaPointerOffset(quint8 movieKind)
{
    switch (movieKind) {
    case 1:
        return 1886;
    case 2:
    case 3:
        return 1862;
    case 4:
        return 3576;
    case 5:
        return 4542;
    case 6:
    case 7:
    case 8:
        return 1910;
    default:
        return 0;
    }
}

CameraMovieLayout::Media CameraMovieLayout::FindMedia(const ReadFn &read, quint32 sectorSize, quint64 location,
                                                      quint64 headerBytes, quint32 pointer)
{
    Media media;
    if (sectorSize == 0 || !read)
        return media;
    // The media data lies (pointer - header) bytes, in whole units, before
    // the header.
    const quint64 unit = quint64(UnitSectors) * sectorSize;
    // Each value is cut to whole units before subtracting, in signed arithmetic so that a larger
    // header shows as negative. With 512-byte sectors a unit is 4096 bytes: pointer 40960 and
    // header 8192 give 8 units, so location 1000 is first probed at sector 936, then 928.
    const qint64 units = qint64(pointer / unit) - qint64(headerBytes / unit);
    if (units < 0 || quint64(units) * UnitSectors > location)
        return media;
    quint64 probe = location - quint64(units) * UnitSectors;
    std::vector<char> sector(sectorSize);
    for (int attempt = 0; attempt < kProbes; ++attempt) {
        std::memset(sector.data(), 0, sectorSize);
        if (read(probe, sector.data(), sectorSize) >= 8 && std::memcmp(sector.data() + 4, "mdat", 4) == 0) {
            media.sector = probe;
            media.bytes = BigEndian32(sector.data());
            return media;
        }
        if (probe < UnitSectors)
            break;
        probe -= UnitSectors;
    }
    return media;
}

quint64 CameraMovieLayout::TrailingSkip(const ReadFn &read, quint32 sectorSize, quint64 mediaSector,
                                        quint64 mediaBytes)
{
    if (sectorSize == 0 || !read)
        return 0;
    const quint64 unit = quint64(UnitSectors) * sectorSize;
    const quint64 tail = mediaBytes % unit;
    // The skip atom's 8-byte header must lie wholly in the last, partly filled unit.
    if (tail == 0 || tail + 8 > unit)
        return 0;
    std::vector<char> buffer(unit, 0);
    // Dividing first rounds down to that unit: 10000 bytes with 4096-byte units lead to sector
    // mediaSector + 16 and a tail of 1808.
    if (read(mediaSector + mediaBytes / unit * UnitSectors, buffer.data(), quint32(unit)) < tail + 8)
        return 0;
    if (std::memcmp(buffer.data() + tail + 4, "skip", 4) != 0)
        return 0;
    return BigEndian32(buffer.data() + tail);
}
