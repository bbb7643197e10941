/*
 * Checks the parser helpers on fixed inputs, with no device or fixture file: integer reads in both
 * byte orders, durations, bounded text lengths and capture dates. The date helpers have two
 * results, the readable text for the name and the compact form in the record's DateText, so the
 * date tests look at both. The Set form replaces the text it is given, while the Append forms add
 * to it.
 */
#include "formats/ParserHelpers.h"
#include "formats/tagNTDIR.h"

#include <gtest/gtest.h>

TEST(ParserHelpers, ReadsEitherByteOrderOnAnyHost)
{
    const uchar word[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(ParserHelpers::ReadUInt32(word, true), 0x12345678u);
    EXPECT_EQ(ParserHelpers::ReadUInt32(word, false), 0x78563412u);
    // The result is signed: FF FE is 0xFFFE, or -2, in big-endian order and 0xFEFF, 65279 - 65536
    // = -257, in little-endian order.
    const uchar half[2] = {0xFF, 0xFE};
    EXPECT_EQ(ParserHelpers::ReadInt16(half, true), -2);
    EXPECT_EQ(ParserHelpers::ReadInt16(half, false), -257);
    const uchar positive[2] = {0x01, 0x02};
    EXPECT_EQ(ParserHelpers::ReadInt16(positive, true), 0x0102);
    // A null pointer reads as 0 in either width.
    EXPECT_EQ(ParserHelpers::ReadUInt32(nullptr, true), 0u);
    EXPECT_EQ(ParserHelpers::ReadInt16(nullptr, false), 0);
}

TEST(ParserHelpers, DurationText)
{
    // Zero seconds give an empty text, not 00:00:00. Hours neither wrap at a day nor stop at two
    // digits: 360000 / 3600 = 100.
    const struct { quint32 seconds; const char *text; } cases[] = {
        {0, ""}, {9, "00:00:09"}, {60, "00:01:00"}, {75, "00:01:15"}, {3600, "01:00:00"},
        {36000, "10:00:00"}, {36303, "10:05:03"}, {360000, "100:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParserHelpers::FormatDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(ParserHelpers, TextLengthCountsTheTerminatorUpTo32)
{
    EXPECT_EQ(ParserHelpers::GetTextLength(""), 1);
    EXPECT_EQ(ParserHelpers::GetTextLength("20120105222233"), 15);
    const QByteArray forty(40, 'x');
    EXPECT_EQ(ParserHelpers::GetTextLength(forty.constData(), forty.size()), 32);
    EXPECT_EQ(ParserHelpers::GetTextLength("abc", 3), 4); // end of a short field counts as its end
}

TEST(ParserHelpers, CaptureDateTextAndDigits)
{
    // The two results are independent: month 13 leaves the text at "()", yet its digits are still
    // stored. DateText loses separators but keeps letters, and hour 0 reads as 12 AM.
    const struct { const char *stored; const char *text; const char *digits; } cases[] = {
        {"2012:01:05 22:22:33", "(Jan 05, 2012 10-22 PM)", "20120105222233"},
        {"2012:01:05 10:22:33", "(Jan 05, 2012 10-22 AM)", "20120105102233"},
        {"2010-01-05 10:23:45", "(Jan 05, 2010 10-23 AM)", "20100105102345"},
        {"2021:06:15 00:05:00", "(Jun 15, 2021 12-05 AM)", "20210615000500"},
        {"not a date", "()", "notadate"},
        {"2012:13:40 10:00:00", "()", "20121340100000"},
        {"", "()", ""},
    };
    for (const auto &c : cases) {
        tagNTDIR rec;
        QString text = QStringLiteral("left over");
        ParserHelpers::SetCaptureDateText(text, &rec, QByteArray(c.stored));
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.stored;
        EXPECT_EQ(rec.DateText, QByteArray(c.digits)) << c.stored;
    }
}

TEST(ParserHelpers, CaptureDateStopsAtZeroAndKeepsAtMost31Digits)
{
    tagNTDIR rec;
    QString text;
    // The explicit length, 19 + 1 + 7 = 27, keeps the zero and the bytes behind it in the array.
    ParserHelpers::SetCaptureDateText(text, &rec, QByteArray("2012:01:05 10:22:33\0garbage", 27));
    EXPECT_EQ(rec.DateText, QByteArray("20120105102233"));

    const QByteArray longText(60, '7');
    ParserHelpers::SetCaptureDateText(text, &rec, longText);
    EXPECT_EQ(rec.DateText, QByteArray(31, '7'));
    EXPECT_EQ(text, QStringLiteral("()"));
}

TEST(ParserHelpers, AppendFormsKeepWhatIsThere)
{
    tagNTDIR rec;
    QString text = QStringLiteral("NEW0001");
    ParserHelpers::AppendCaptureDateText(text, &rec, QByteArray("2010:01:05 10:23:45"));
    ParserHelpers::AppendDimensionText(text, 640, 480);
    EXPECT_EQ(text, QStringLiteral("NEW0001(Jan 05, 2010 10-23 AM)(640x480)"));
}
