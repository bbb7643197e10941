#pragma once

#include "formats/FileBytes.h"

#include <QtGlobal>

#include <cstring>

// Copies the `n` bytes at file position `pos` into `out` as far as they can
// be read and zeros after them, as a zero-filled read window would hold them;
// returns how many were read.
inline quint64 PeekBytes(FileBytes &bytes, quint64 pos, uchar *out, quint64 n)
{
    if (const uchar *p = bytes.At(pos, n)) {
        std::memcpy(out, p, size_t(n));
        return n;
    }
    quint64 got = 0;
    while (got < n && bytes.U8(pos + got, out[got]))
        ++got;
    std::memset(out + got, 0, size_t(n - got));
    return got;
}
