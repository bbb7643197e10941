// Wall-clock dates to moments and back: the wall times Qt's time-zone data
// gives, and back the moment they were, in zones with summer time, half-hour
// and quarter-hour offsets and a skipped day, near every change of offset, in
// any order of calls.

#include "device/LocalClock.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

DATETIMEREC Fields(const QDateTime &t)
{
    DATETIMEREC d;
    d.Year = quint16(t.date().year());
    d.Month = quint16(t.date().month());
    d.Day = quint16(t.date().day());
    d.Hour = quint16(t.time().hour());
    d.Minute = quint16(t.time().minute());
    d.Second = quint16(t.time().second());
    return d;
}

DATETIMEREC Wall(int y, int mo, int d, int h, int mi, int s)
{
    DATETIMEREC r;
    r.Year = quint16(y);
    r.Month = quint16(mo);
    r.Day = quint16(d);
    r.Hour = quint16(h);
    r.Minute = quint16(mi);
    r.Second = quint16(s);
    return r;
}

// Moments from 1950 to 2045: a spread over the years, and every second
// hour from three hours before to three hours after each change of offset.
std::vector<qint64> Moments(const QTimeZone &zone)
{
    std::vector<qint64> out;
    const qint64 from = QDateTime(QDate(1950, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2045, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    for (qint64 t = from; t < to; t += 6 * 86400 + 3 * 3600 + 17)
        out.push_back(t);
    const auto changes = zone.transitions(QDateTime::fromSecsSinceEpoch(from, Qt::UTC),
                                          QDateTime::fromSecsSinceEpoch(to, Qt::UTC));
    for (const QTimeZone::OffsetData &c : changes)
        for (qint64 d = -3 * 3600; d <= 3 * 3600; d += 1800 + 1)
            out.push_back(c.atUtc.toSecsSinceEpoch() + d);
    return out;
}

class LocalClockZones : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(LocalClockZones, AgreesWithQtInOrderAndOutOfOrder)
{
    const QTimeZone zone(GetParam());
    ASSERT_TRUE(zone.isValid()) << GetParam();
    std::vector<qint64> moments = Moments(zone);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            std::shuffle(moments.begin(), moments.end(), std::mt19937(29));
        LocalClock clock(zone);
        for (qint64 t : moments) {
            const QDateTime there = QDateTime::fromSecsSinceEpoch(t, zone);
            const DATETIMEREC wall = clock.ToWall(t);
            ASSERT_EQ(wall, Fields(there)) << "at " << t;
            // Back again: the same moment, or, when the clocks went back and
            // showed these fields twice, the earlier one.
            const std::optional<qint64> back = clock.ToUtc(wall);
            ASSERT_TRUE(back.has_value()) << "at " << t;
            if (*back != t) {
                ASSERT_LT(*back, t) << "at " << t;
                ASSERT_EQ(Fields(QDateTime::fromSecsSinceEpoch(*back, zone)), wall) << "at " << t;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalClockZones,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                                           "Asia/Kathmandu", "America/St_Johns", "Pacific/Apia"));

TEST(LocalClock, ATimeTheClocksSkipIsReadWithTheOffsetFromBefore)
{
    // Berlin, 2019-03-31: at 01:00 UTC 02:00 became 03:00; 02:30 never was.
    // Read at +1 hour it is 01:30 UTC, which the clocks showed as 03:30.
    LocalClock clock(QTimeZone("Europe/Berlin"));
    EXPECT_EQ(clock.ToUtc(Wall(2019, 3, 31, 2, 30, 0)),
              std::optional<qint64>(QDateTime(QDate(2019, 3, 31), QTime(1, 30), Qt::UTC).toSecsSinceEpoch()));
}

TEST(LocalClock, FieldsThatAreNoDateGiveNone)
{
    LocalClock clock(QTimeZone("Europe/Berlin"));
    const DATETIMEREC bad[] = {
        Wall(1980, 12, 0, 0, 0, 0),   // day 0: a FAT date word of 0
        Wall(2019, 2, 29, 10, 0, 0),  // no leap year
        Wall(2019, 4, 31, 10, 0, 0),
        Wall(2019, 13, 1, 10, 0, 0),
        Wall(2019, 5, 11, 24, 0, 0),
        Wall(2019, 5, 11, 10, 60, 0),
        Wall(2019, 5, 11, 10, 10, 60),
        Wall(0, 5, 11, 10, 10, 0),
        Wall(10000, 1, 1, 0, 0, 0),
    };
    for (const DATETIMEREC &d : bad) {
        EXPECT_FALSE(clock.ToUtc(d).has_value()) << d.Year << "-" << d.Month << "-" << d.Day << " " << d.Hour << ":"
                                                 << d.Minute << ":" << d.Second;
        EXPECT_FALSE(LocalClock::AsIfUtc(d).has_value());
    }
    EXPECT_TRUE(clock.ToUtc(Wall(2020, 2, 29, 23, 59, 59)).has_value());
}

TEST(LocalClock, CalendarDaysMatchQDate)
{
    const QDate epoch(1970, 1, 1);
    for (qint64 days = QDate(1, 1, 1).toJulianDay() - epoch.toJulianDay();
         days < QDate(9999, 12, 31).toJulianDay() - epoch.toJulianDay(); days += 97) {
        const QDate d = epoch.addDays(days);
        ASSERT_EQ(LocalClock::DaysFromCivil(d.year(), d.month(), d.day()), days) << qPrintable(d.toString());
        qint64 y = 0;
        int m = 0, day = 0;
        LocalClock::CivilFromDays(days, &y, &m, &day);
        ASSERT_EQ(QDate(int(y), m, day), d);
    }
}
