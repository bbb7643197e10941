#pragma once

#include <QtGlobal>

#include <functional>

// Where the movies of some camera models keep their media data on a memory
// card: the movie's header (a 24-byte "ftyp" atom and the atom after it) is
// written after its "mdat" atom, whose place the header records at a byte
// that depends on the model (the movie sub-kind). The QuickTime recogniser
// sizes such a movie by it and the saver rebuilds the file from it, so both
// find the media data the same way here.
//
// All reads go through `read`: sectors of the device (absolute numbers), the
// bytes that arrived are returned (0 when none).
class CameraMovieLayout
{
public:
    using ReadFn = std::function<quint32(quint64 sector, char *buffer, quint32 bytes)>;

    // Sectors in one unit of the camera's layout.
    static constexpr quint32 UnitSectors = 8;
    // Sectors read at the header to find the camera's pointer.
    static constexpr quint32 PointerSectors = 10;

    struct Media
    {
        quint64 sector = 0; // sector of the "mdat" atom; 0 when not found
        quint64 bytes = 0;  // its size as stored (32 bits)
    };

    // Byte of the first PointerSectors sectors where the camera keeps the
    // place of its media data (a little-endian 32-bit value), by movie
    // sub-kind; 0 when the sub-kind has none.
    static int MediaPointerOffset(quint8 movieKind);

    // The "mdat" atom before the header at `location`, whose header part is
    // `headerBytes` long, searched from where `pointer` puts it and a few
    // units further back.
    static Media FindMedia(const ReadFn &read, quint32 sectorSize, quint64 location, quint64 headerBytes,
                           quint32 pointer);

    // Bytes of a "skip" atom that follows `mediaBytes` of media data from
    // `mediaSector` inside its last unit; 0 when there is none.
    static quint64 TrailingSkip(const ReadFn &read, quint32 sectorSize, quint64 mediaSector, quint64 mediaBytes);
};
