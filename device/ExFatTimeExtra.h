#pragma once

#include <QtGlobal>

// What exFAT keeps beside a timestamp, as the exFAT reader keeps it in the
// entry's time word (the time words of exFAT entries hold nothing else):
// bits 0 to 7 the count of 10 ms past the timestamp's even second (0 to
// 199), bits 8 to 15 the UTC offset byte (bit 7 set when the offset is
// valid, bits 0 to 6 a signed count of 15 minutes east of UTC). A word of 0,
// as scans saved before the reader kept these hold, is no extra time and no
// offset: the timestamp is local time.
struct ExFatTimeExtra
{
    quint32 TenMilliseconds = 0; // 0 to 199; a larger stored count is taken as 0
    bool HasUtcOffset = false;
    int UtcOffsetMinutes = 0;    // east of UTC

    static quint32 Pack(quint8 tenMilliseconds, quint8 utcOffsetByte)
    {
        return quint32(tenMilliseconds) | (quint32(utcOffsetByte) << 8);
    }
    static ExFatTimeExtra Unpack(quint32 timeWord)
    {
        ExFatTimeExtra e;
        const quint32 ten = timeWord & 0xFF;
        e.TenMilliseconds = ten <= 199 ? ten : 0;
        const quint32 offset = (timeWord >> 8) & 0xFF;
        e.HasUtcOffset = (offset & 0x80) != 0;
        const int quarters = int(offset & 0x7F) - ((offset & 0x40) ? 0x80 : 0);
        e.UtcOffsetMinutes = e.HasUtcOffset ? quarters * 15 : 0;
        return e;
    }
};
