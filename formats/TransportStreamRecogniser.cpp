#include "formats/TransportStreamRecogniser.h"

#include "formats/ByteSearch.h"
#include "formats/FileBytes.h"
#include "formats/PeekBytes.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

constexpr quint64 kPacket = 192;
constexpr uchar kSync = 0x47;
// The packets looked through for the AVCHD registration of a stream that
// does not carry it at the usual place.
constexpr int kMarkPackets = 8;
// Arrival times count 27 MHz ticks in 30 bits and wrap about every 40 s; a
// smaller time less than this many ticks after the wrap is the same clip.
constexpr quint32 kArrivalMask = 0x3FFFFFFF;
constexpr quint32 kWrapAllowance = 1u << 26;

bool HasMark(const uchar *head, std::initializer_list<const char *> marks)
{
    for (const char *m : marks)
        if (std::memcmp(head + 215, m, 4) == 0)
            return true;
    return false;
}

// The stream's first packets (those that can be read) all carry the sync
// byte, and the program map among them registers the stream as AVCHD
// (a registration descriptor "HDMV" or "HDPR").
bool HasAvchdRegistration(FileBytes &bytes)
{
    uchar run[kPacket * kMarkPackets];
    const quint64 got = PeekBytes(bytes, 0, run, sizeof run);
    const quint64 packets = got / kPacket;
    if (packets < 2)
        return false;
    for (quint64 k = 0; k < packets; ++k)
        if (run[4 + kPacket * k] != kSync)
            return false;
    for (const char *mark : {"\x05\x04HDMV", "\x05\x04HDPR"})
        if (ByteSearch::FindIn(run, size_t(packets * kPacket), mark, 6))
            return true;
    return false;
}

bool Identify(FileBytes &bytes, std::initializer_list<const char *> marks, bool avchd)
{
    uchar head[219];
    if (PeekBytes(bytes, 0, head, sizeof head) == 0 || head[4] != kSync || head[5] != 0x40)
        return false;
    return HasMark(head, marks) || (avchd && HasAvchdRegistration(bytes));
}

quint32 ArrivalTime(const uchar *header)
{
    return (quint32(header[0]) << 24 | quint32(header[1]) << 16 | quint32(header[2]) << 8 | header[3])
        & kArrivalMask;
}

// True when `current` comes before `previous`: the times start again (a new
// clip), not a wrap of the clock.
bool StartsAgain(quint32 previous, quint32 current)
{
    return current < previous && ((current - previous) & kArrivalMask) >= kWrapAllowance;
}

// Walks the packets from the first; the size of the packet run. With
// `arrivalTimes` the run also ends where the arrival times start again.
quint64 WalkPackets(const ParserContext &ctx, FileBytes &bytes, bool arrivalTimes)
{
    quint64 packet = 0; // file position of the current packet's header
    bool havePrevious = false;
    quint32 previous = 0;
    while (!ctx.Aborted()) {
        uchar h[5];
        if (PeekBytes(bytes, packet, h, sizeof h) < sizeof h || h[4] != kSync)
            break;
        if (arrivalTimes) {
            const quint32 now = ArrivalTime(h);
            if (havePrevious && StartsAgain(previous, now))
                break;
            previous = now;
            havePrevious = true;
        }
        packet += kPacket;
    }
    return packet;
}

bool Measure(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile, bool mts)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    FileBytes bytes(ctx);
    const bool known = mts ? Identify(bytes, {"HDMV", "HDPR"}, true)
                           : Identify(bytes, {"SDVC", "TSHV", "SDVS"}, false);
    if (!known)
        return false;
    // Packets to the end of the range end there.
    record->Size = qMin(WalkPackets(ctx, bytes, mts), ctx.BytesLeft());
    if (skipPastFile)
        *skipPastFile = 1;
    return true;
}

} // namespace

bool TransportStreamRecogniser::GetTodFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    return Measure(ctx, record, skipPastFile, false);
}

bool TransportStreamRecogniser::GetMtsFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    return Measure(ctx, record, skipPastFile, true);
}
