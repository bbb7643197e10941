/*
 * Checks the conversion of packed DOS, exFAT and FILETIME values and of digit strings into date
 * records or QDateTime values. The table-driven tests preset every field of the record to 9, so a
 * field the conversion failed to write would show. Packed fields that are out of range are
 * replaced, not refused. The two string parsers differ: DateStringToCFDate returns no value for
 * malformed text, while DateStringToDate fills each field it can and sets the others to 0.
 */
#include "device/DateConversion.h"

#include <gtest/gtest.h>

namespace {

// Nothing is validated here, so a case can expect a month or day of 0; the time defaults to
// midnight.
DATETIMEREC Rec(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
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

} // namespace

// Found by the test framework through the record's namespace.
[[maybe_unused]] static void PrintTo(const DATETIMEREC &r, std::ostream *os)
{
    *os << r.Year << "-" << r.Month << "-" << r.Day << " " << r.Hour << ":" << r.Minute << ":" << r.Second;
}

TEST(DateConversion, DosDateAndTimeWords)
{
    // In the DOS words 0x6B9D splits into hour 13, minute 28 and 29 two-second steps, giving
    // 13:28:58. 0x3C8F splits into year 30 after 1980, month 4 and day 15.
    struct Case { quint32 time, date; DATETIMEREC want; };
    const Case cases[] = {
        {0, 0, Rec(1980, 12, 0)},                       // month 0 becomes 12, day 0 stays
        {0x6B9E, 0x3C8F, Rec(2010, 4, 15, 13, 28, 0)},  // seconds field 30 would be 60
        {0x6B9D, 0x3C8F, Rec(2010, 4, 15, 13, 28, 58)},
        {0xBF7D, 0x3C8F, Rec(2010, 4, 15, 23, 59, 58)},
        {0xC000, 0x3DAF, Rec(2010, 12, 15, 0, 0, 0)},   // hour 24 becomes 0; month 13 becomes 12
        {0x0F80, 0x3C8F, Rec(2010, 4, 15, 1, 0, 0)},    // minute 60 becomes 0
        {0, 0xFFFF, Rec(2107, 12, 31)},                 // month 15 becomes 12
        {0xFFFF0000u, 0xFFFF0021u, Rec(1980, 1, 1)},    // upper halves of the words are ignored
    };
    for (const Case &c : cases) {
        DATETIMEREC r = Rec(9, 9, 9, 9, 9, 9);
        DosDateTimeToDate(&r, c.time, c.date);
        EXPECT_EQ(r, c.want) << std::hex << c.time << " " << c.date;
    }
    DosDateTimeToDate(nullptr, 0, 0); // no record: nothing happens
}

TEST(DateConversion, FileTimeUpperHalfGivesItsDay)
{
    // One step of the upper half is 2^32 units of 100 ns, about 429 seconds. The expected time
    // stays 0:00:00 although the lower half passed in is not zero.
    struct Case { quint32 high; DATETIMEREC want; };
    const Case cases[] = {
        {0, Rec(1601, 1, 2)},
        {30084125, Rec(2010, 6, 15)},
    };
    for (const Case &c : cases) {
        DATETIMEREC r = Rec(9, 9, 9, 9, 9, 9);
        FileTimeToDate(&r, 0xDEADBEEF, c.high);
        EXPECT_EQ(r, c.want) << c.high;
    }
}

TEST(DateConversion, ExFatTimestampIsADosDateAndTimeInOneWord)
{
    // 2021-06-15 10:30:00: date (41 << 9) | (6 << 5) | 15, time (10 << 11) | (30 << 5).
    const quint32 ts = ((41u << 9 | 6u << 5 | 15u) << 16) | (10u << 11 | 30u << 5);
    // The date word sits in the upper 16 bits, and its year field counts from 1980, so 41 gives
    // 2021.
    DATETIMEREC r;
    ExFatTimestampToDate(&r, ts);
    EXPECT_EQ(r, Rec(2021, 6, 15, 10, 30, 0));
}

TEST(DateConversion, DateStringToCFDateFormats)
{
    const auto a = DateStringToCFDate("201006151230.45");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, QDateTime(QDate(2010, 6, 15), QTime(12, 30, 45)));
    EXPECT_EQ(a->timeSpec(), Qt::LocalTime);

    // Ten digits carry a two-digit year and twelve a four-digit one; without a dot and two more
    // digits the seconds are 0.
    const auto b = DateStringToCFDate("1006151230");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*b, QDateTime(QDate(2010, 6, 15), QTime(12, 30)));

    const auto c = DateStringToCFDate("201006151230");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, QDateTime(QDate(2010, 6, 15), QTime(12, 30)));

    const auto d = DateStringToCFDate("1006151230.07");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(*d, QDateTime(QDate(2010, 6, 15), QTime(12, 30, 7)));

    const auto e = DateStringToCFDate("9912312359");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->date().year(), 1999) << "two-digit years far ahead fall in the last century";

    const QDateTime before = QDateTime::currentDateTime();
    const auto now = DateStringToCFDate("-NOW");
    ASSERT_TRUE(now.has_value());
    EXPECT_GE(*now, before.addSecs(-1));
    EXPECT_LE(*now, QDateTime::currentDateTime().addSecs(1));

    // Refused here are wrong digit counts, a separator other than a dot, letters, empty text, and
    // "now" without its dash.
    for (const char *bad : {"20100615", "2010061512304", "201006151230:45", "1006151230-07", "20101315123045",
                            "abcdefghij", "", "now"})
        EXPECT_FALSE(DateStringToCFDate(bad).has_value()) << bad;
    EXPECT_FALSE(DateStringToCFDate(static_cast<const char *>(nullptr)).has_value());
}

TEST(DateConversion, DateStringToDateByPosition)
{
    // Fields are found by offset, not by separators: in "2010xx15" the month is unreadable and
    // becomes 0, yet the day is still taken from offset 6. Digits after the fourteenth are
    // ignored.
    struct Case { const char *text; DATETIMEREC want; };
    const Case cases[] = {
        {"20100615123045", Rec(2010, 6, 15, 12, 30, 45)},
        {"2010", Rec(2010, 0, 0)},
        {"2010xx15", Rec(2010, 0, 15)},
        {"", Rec(0, 0, 0)},
        {"201006151230459999", Rec(2010, 6, 15, 12, 30, 45)},
    };
    for (const Case &c : cases) {
        DATETIMEREC r = Rec(9, 9, 9, 9, 9, 9);
        DateStringToDate(&r, QString::fromLatin1(c.text));
        EXPECT_EQ(r, c.want) << c.text;
    }
}
