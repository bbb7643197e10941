/*
 * Decompress walks the chunk headers, copying stored chunks itself and handing compressed ones to
 * ExpandChunk. Each chunk starts at a multiple of ChunkBytes in the destination, and its
 * back-references reach only into that chunk's own output.
 */
#include "fs/ntfs/Lznt1.h"

#include <cstring>

namespace {

constexpr size_t MinChunkSource = 6; // header and the smallest compressed chunk

unsigned ReadWord(const unsigned char *p)
{
    return unsigned(p[0]) | (unsigned(p[1]) << 8);
}

} // namespace

// One compressed chunk: data holds the tokens (size bytes), out receives at
// most ChunkBytes.
bool Lznt1::ExpandChunk(const unsigned char *data, size_t size, unsigned char *out, size_t *written)
{
    size_t p = 0;
    size_t w = 0;
    while (p < size) {
        const unsigned flags = data[p++];
        for (int bit = 0; bit < 8 && p < size; ++bit) {
            if ((flags & (1u << bit)) == 0) {
                if (w >= ChunkBytes)
                    return false;
                out[w++] = data[p++];
                *written = w;
                continue;
            }
            // With no output yet there is nothing to refer back to, and w - 1 below would wrap.
            if (size - p < 2 || w == 0)
                return false;
            const unsigned word = ReadWord(data + p);
            p += 2;
            // The length field shrinks from 12 bits to 4 as w grows. At w = 17 it has 11 bits, so
            // word 0x8002 means displacement 17 and length 5.
            unsigned lengthBits = 12;
            for (size_t i = w - 1; i >= 0x10; i >>= 1)
                --lengthBits;
            const size_t displacement = (word >> lengthBits) + 1;
            const size_t length = (word & ((1u << lengthBits) - 1)) + 3;
            if (displacement > w || length > ChunkBytes - w)
                return false;
            // Copied byte by byte because source and target may overlap: displacement 1 repeats
            // the last byte.
            for (size_t k = 0; k < length; ++k, ++w)
                out[w] = out[w - displacement];
            *written = w;
        }
    }
    return true;
}

bool Lznt1::Decompress(const unsigned char *source, size_t sourceBytes, unsigned char *destination,
                       size_t capacity, size_t *produced)
{
    size_t total = 0;
    size_t pos = 0;
    size_t out = 0;
    bool ok = true;
    while (pos < sourceBytes) {
        if (sourceBytes - pos < 2)
            break;
        const unsigned header = ReadWord(source + pos);
        // Tested before the room check below, so an exactly full destination ends as success.
        if (header == 0 || out >= capacity)
            break;
        const size_t dataBytes = (header & 0x0FFF) + 1;
        // A whole chunk of room is required even for a short one, since ExpandChunk is given no
        // capacity and bounds itself by ChunkBytes alone.
        if (capacity - out < ChunkBytes || sourceBytes - pos < MinChunkSource || dataBytes > sourceBytes - pos - 2) {
            ok = false;
            break;
        }
        const unsigned char *data = source + pos + 2;
        if ((header & 0x8000) == 0) {
            if (dataBytes != ChunkBytes) {
                ok = false;
                break;
            }
            std::memcpy(destination + out, data, ChunkBytes);
            total += ChunkBytes;
        } else {
            size_t written = 0;
            const bool chunkOk = ExpandChunk(data, dataBytes, destination + out, &written);
            // Added before the failure check, so the bytes of a broken chunk still count.
            total += written;
            if (!chunkOk) {
                ok = false;
                break;
            }
        }
        out += ChunkBytes;
        pos += 2 + dataBytes;
    }
    if (produced)
        *produced = total;
    return ok;
}
