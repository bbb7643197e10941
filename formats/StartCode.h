#pragma once

#include <QtGlobal>

// The start codes of MPEG system and video streams (00 00 01 xx) and the
// 16-bit big-endian lengths behind them, read from bytes in hand.
namespace StartCode {

// 00 00 01 at b + at.
inline bool Prefix(const uchar *b, int at = 0)
{
    return b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1;
}

// 00 00 01 `code` at b + at.
inline bool Is(const uchar *b, int at, uchar code)
{
    return Prefix(b, at) && b[at + 3] == code;
}

inline quint32 Be16(const uchar *b, int at)
{
    return quint32(b[at]) << 8 | b[at + 1];
}

} // namespace StartCode
