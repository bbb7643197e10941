#pragma once

#include "device/DATETIMEREC.h"

#include <QTimeZone>
#include <QtGlobal>

#include <optional>

// Wall-clock dates of one time zone (FAT and many cameras keep the local
// time of the machine that wrote them) to moments and back. The zone's
// offset from UTC is kept for the span between two of its transitions, so
// the files of one card cost a few additions each instead of a time-zone
// lookup (the C library's mktime and localtime look at the zone file on
// every call).
//
// One object serves one thread; OfThisThread gives each thread one of the
// machine's zone.
class LocalClock
{
public:
    explicit LocalClock(const QTimeZone &zone);

    // Seconds since 1970-01-01 00:00 UTC of the wall-clock fields; none
    // unless they are a real date and time (year 1 to 9999, month 1 to 12, a
    // day of that month, hour 0 to 23, minute and second 0 to 59). A time the
    // zone repeats (clocks going back) is its first moment; one it skips
    // (clocks going forward) is read with the offset from before the change.
    std::optional<qint64> ToUtc(const DATETIMEREC &wall);
    // The wall-clock fields of a moment in this zone.
    DATETIMEREC ToWall(qint64 utcSeconds);

    // The wall-clock fields read as if they were UTC, in seconds since 1970;
    // none unless they are a real date and time (as ToUtc).
    static std::optional<qint64> AsIfUtc(const DATETIMEREC &wall);

    // Days since 1970-01-01 of a date of the proleptic Gregorian calendar,
    // and back.
    static qint64 DaysFromCivil(qint64 year, int month, int day);
    static void CivilFromDays(qint64 days, qint64 *year, int *month, int *day);

    // The machine's time zone, for the calling thread, read at the thread's
    // first call (the saving thread is a new thread for every save).
    static LocalClock &OfThisThread();

private:
    // The zone's offset at a moment (seconds east of UTC); keeps the span
    // around it in which the offset stays the same.
    int OffsetAt(qint64 utc);

    QTimeZone m_zone;
    bool m_known = false;
    int m_offset = 0;
    qint64 m_from = 0;  // the offset holds for [m_from, m_until)
    qint64 m_until = 0;
    bool m_fromIsChange = false;  // a transition (or a bound not known to be none) at m_from
    bool m_untilIsChange = false; // a transition at m_until
};
