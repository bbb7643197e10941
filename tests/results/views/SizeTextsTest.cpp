/*
 * Checks how byte counts become text: a table runs sizes from zero up to thousands of GB through
 * the size, volume and totals functions, and two further tests cover an empty result and values
 * large enough to tempt number formatting into an exponent.
 */
#include "results/views/SizeTexts.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase
{
    qint64 Bytes;
    const char *SizeText;
    const char *TotalText; // number and unit of the totals line
};

const SizeCase kCases[] = {
    {0, "0 KB", "0 KB"},
    {1, "0.00 KB", "0.00 KB"},                       // 0.0009765625, cut not rounded
    {1000000, "976.56 KB", "976.6 KB"},
    {1048575, "1023.99 KB", "1024 KB"},              // totals round at four digits
    {1048576, "1 MB", "1 MB"},
    {1572864, "1.5 MB", "1.5 MB"},                   // one decimal stays
    {1073741824, "1 GB", "1 GB"},
    {1500000000, "1.39 GB", "1.39 GB"},              // cut, not rounded to 1.40
    {qint64(12345) << 30, "12345 GB", "12350 GB"},   // past four digits: no exponent
    {qint64(9999.7 * 1073741824.0), "9999.7 GB", "10000 GB"},
};

TEST(SizeTexts, SizeAndTotalsTable)
{
    for (const SizeCase &c : kCases) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(SizeTexts::GetSizeText(c.Bytes), QString::fromLatin1(c.SizeText));
        EXPECT_EQ(SizeTexts::GetVolumeSizeText(c.Bytes), QString::fromLatin1(c.SizeText));
        EXPECT_EQ(SizeTexts::GetTotalFoundText(c.Bytes, 3, 1),
                  QStringLiteral("Total %1 in 3 File(s) in 1 Folder(s)").arg(QString::fromLatin1(c.TotalText)));
    }
}

TEST(SizeTexts, NothingFound)
{
    EXPECT_EQ(SizeTexts::GetTotalFoundText(0, 0, 0), QStringLiteral("Total 0 KB in 0 File(s) in 0 Folder(s)"));
}

TEST(SizeTexts, NoExponentForHugeValues)
{
    for (qint64 bytes : {qint64(1) << 62, (qint64(1) << 40) * 10000}) {
        EXPECT_FALSE(SizeTexts::GetSizeText(bytes).contains(QLatin1Char('e'))) << bytes;
        // Only the second word, the number, is searched, because "File(s)" later in the text
        // contains an e as well.
        EXPECT_FALSE(SizeTexts::GetTotalFoundText(bytes, 1, 1).section(QLatin1Char(' '), 1, 1).contains(QLatin1Char('e')))
            << bytes;
    }
    // This is 2^62 bytes in GB, 2^62 / 2^30 = 2^32. Four digits are kept, rounded to 4295, and
    // zeros fill the other places.
    EXPECT_EQ(SizeTexts::CutNumber(4294967296.0, 4), QStringLiteral("4295000000"));
}

} // namespace
