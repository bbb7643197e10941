#include "device/LocalClock.h"

#include <QDateTime>

#include <limits>

namespace {

constexpr qint64 SecondsPerDay = 86400;
// No zone's offset moves by more than a day at once, so a wall-clock time
// whose moment lies this far inside a span of one offset has no other reading.
constexpr qint64 Margin = 2 * SecondsPerDay;
constexpr qint64 Earliest = std::numeric_limits<qint64>::min();
constexpr qint64 Latest = std::numeric_limits<qint64>::max();

bool IsLeapYear(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(qint64 year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsRealDate(const DATETIMEREC &w)
{
    return w.Year >= 1 && w.Year <= 9999 && w.Month >= 1 && w.Month <= 12 && w.Day >= 1
           && w.Day <= DaysInMonth(w.Year, w.Month) && w.Hour < 24 && w.Minute < 60 && w.Second < 60;
}

qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

LocalClock::LocalClock(const QTimeZone &zone)
    : m_zone(zone)
{
}

qint64 LocalClock::DaysFromCivil(qint64 year, int month, int day)
{
    // Years counted from March, so that the leap day ends a year.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = FloorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void LocalClock::CivilFromDays(qint64 days, qint64 *year, int *month, int *day)
{
    days += 719468;
    const qint64 era = FloorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    *day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    *month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

int LocalClock::OffsetAt(qint64 utc)
{
    if (m_known && utc >= m_from && utc < m_until)
        return m_offset;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(utc, Qt::UTC);
    m_offset = m_zone.isValid() ? m_zone.offsetFromUtc(at) : 0;
    m_known = true;
    m_from = Earliest;
    m_until = Latest;
    m_fromIsChange = m_untilIsChange = false;
    if (!m_zone.isValid() || !m_zone.hasTransitions())
        return m_offset;
    const QTimeZone::OffsetData next = m_zone.nextTransition(at);
    if (next.atUtc.isValid()) {
        m_until = next.atUtc.toSecsSinceEpoch();
        m_untilIsChange = true;
    }
    // The last change before this moment starts the span when it brought this
    // offset; otherwise the span is known from here on only.
    const QTimeZone::OffsetData previous = m_zone.previousTransition(at);
    if (previous.atUtc.isValid()) {
        m_fromIsChange = true;
        m_from = previous.offsetFromUtc == m_offset ? previous.atUtc.toSecsSinceEpoch() : utc;
    }
    if (m_until <= utc) // a zone whose data contradicts itself: this moment only
        m_until = utc + 1;
    return m_offset;
}

std::optional<qint64> LocalClock::AsIfUtc(const DATETIMEREC &wall)
{
    if (!IsRealDate(wall))
        return std::nullopt;
    return DaysFromCivil(wall.Year, wall.Month, wall.Day) * SecondsPerDay + qint64(wall.Hour) * 3600
           + qint64(wall.Minute) * 60 + wall.Second;
}

std::optional<qint64> LocalClock::ToUtc(const DATETIMEREC &wall)
{
    const std::optional<qint64> naive = AsIfUtc(wall);
    if (!naive)
        return std::nullopt;
    const qint64 asIfUtc = *naive;
    if (m_known) {
        const qint64 t = asIfUtc - m_offset;
        const bool clearOfFrom = !m_fromIsChange || (t >= m_from && t - m_from >= Margin);
        const bool clearOfUntil = !m_untilIsChange || (t < m_until && m_until - t > Margin);
        if (clearOfFrom && clearOfUntil && t >= m_from && t < m_until)
            return t;
    }
    // Near a change of offset (or the first time): each offset in force from
    // a day before to a day after gives a reading where it holds at the moment
    // it gives; the earliest is taken (the summer-time one when the clocks went
    // back). None holds for a time the clocks skipped: the offset from before.
    std::optional<qint64> best;
    for (qint64 probe : {asIfUtc - SecondsPerDay, asIfUtc, asIfUtc + SecondsPerDay}) {
        const int offset = OffsetAt(probe);
        const qint64 t = asIfUtc - offset;
        if (OffsetAt(t) == offset && (!best || t < *best))
            best = t;
    }
    const qint64 t = best ? *best : asIfUtc - OffsetAt(asIfUtc - SecondsPerDay);
    OffsetAt(t); // keep the span around it for the next file
    return t;
}

DATETIMEREC LocalClock::ToWall(qint64 utcSeconds)
{
    const qint64 local = utcSeconds + OffsetAt(utcSeconds);
    const qint64 days = FloorDiv(local, SecondsPerDay);
    const qint64 secondOfDay = local - days * SecondsPerDay;
    qint64 year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, &year, &month, &day);
    DATETIMEREC w;
    w.Year = year >= 0 && year <= 0xFFFF ? quint16(year) : 0;
    w.Month = quint16(month);
    w.Day = quint16(day);
    w.Hour = quint16(secondOfDay / 3600);
    w.Minute = quint16(secondOfDay / 60 % 60);
    w.Second = quint16(secondOfDay % 60);
    return w;
}

LocalClock &LocalClock::OfThisThread()
{
    thread_local LocalClock clock(QTimeZone::systemTimeZone());
    return clock;
}
