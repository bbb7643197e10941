// libFuzzer target: the input is LZNT1 data expanded into one compression
// unit of 16 clusters of 4 KiB (the first byte picks a smaller destination
// now and then, to reach the "no room" paths).
#include "fs/ntfs/Lznt1.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t capacity = (data[0] & 0x80) ? size_t(data[0] & 0x7F) * 100 : 16 * 4096;
    std::vector<unsigned char> out(capacity, 0);
    size_t produced = 0;
    Lznt1::Decompress(data + 1, size - 1, out.data(), out.size(), &produced);
    if (produced > capacity)
        __builtin_trap();
    return 0;
}
