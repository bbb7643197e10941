#include "formats/MxfRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/PeekBytes.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// Triplets of one walk at most (a long file holds a few per frame).
constexpr quint64 kMaxTriplets = quint64(1) << 26;

bool KnownKey(const uchar *k)
{
    static const uchar prefixes[3][4] = {{0x06, 0x0E, 0x2B, 0x34}, {0x80, 0x53, 0x08, 0x00},
                                         {0x96, 0x13, 0xB3, 0x8A}};
    for (const auto &p : prefixes)
        if (std::memcmp(k, p, 4) == 0)
            return true;
    return false;
}

// The whole length of the triplet whose key starts at `t` (25 bytes: key and
// the longest BER length): key, length field and value. False for a length
// form that says nothing (the indefinite 0x80 or more than 8 bytes) and for a
// length past 64 bits.
bool TripletLength(const uchar *t, quint64 &length)
{
    const uchar ber = t[16];
    if (ber < 0x80) {
        length = 17 + quint64(ber);
        return true;
    }
    const int n = ber & 0x7F;
    if (n == 0 || n > 8)
        return false;
    quint64 value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | t[17 + i];
    const quint64 head = 17 + quint64(n);
    if (value > ~quint64(0) - head)
        return false;
    length = head + value;
    return true;
}

} // namespace

bool MxfRecogniser::GetMxfFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    FileBytes bytes(ctx);
    uchar t[25];
    static const uchar headerPartition[8] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01};
    if (PeekBytes(bytes, 0, t, sizeof t) == 0 || std::memcmp(t, headerPartition, 8) != 0)
        return false;
    quint64 pos = 0;
    if (!TripletLength(t, pos))
        return false;
    bool stepped = false;
    for (quint64 n = 0; n < kMaxTriplets && !ctx.Aborted(); ++n) {
        if (PeekBytes(bytes, pos, t, sizeof t) == 0 || !KnownKey(t))
            break;
        stepped = true;
        quint64 length = 0;
        if (!TripletLength(t, length) || length > ~quint64(0) - pos)
            break;
        pos += length;
    }
    if (!stepped)
        return false;
    // Triplets to the end of the range end there.
    record->Size = qMin(pos, ctx.BytesLeft());
    if (skipPastFile)
        *skipPastFile = 1;
    return true;
}
