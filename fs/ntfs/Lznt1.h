#pragma once

#include <cstddef>

// LZNT1, the compression of NTFS compressed attributes. The source is a run
// of chunks, each standing for 4,096 bytes of output: a 16-bit header (bit
// 15 compressed, low 12 bits the data length - 1), then either 4,096 stored
// bytes or groups of a flag byte and eight tokens (a literal byte, or a
// 16-bit back-reference whose split between displacement and length widens
// with the position in the chunk).
class Lznt1
{
public:
    static constexpr size_t ChunkBytes = 4096;

    // Expands source into destination (capacity bytes, which the caller has
    // zero-filled). *produced receives the bytes written by tokens and stored
    // chunks (a chunk that ends short leaves its rest as the caller's zeros;
    // those bytes are not counted). True when the data ended cleanly (a zero
    // header, the source's end, or the destination full); false on malformed
    // data or a destination with no room for the next chunk. What was
    // produced before a failure stays.
    static bool Decompress(const unsigned char *source, size_t sourceBytes, unsigned char *destination,
                           size_t capacity, size_t *produced);

private:
    static bool ExpandChunk(const unsigned char *data, size_t size, unsigned char *out, size_t *written);
};
