#include "device/FormatSizeText.h"
#include "scan/WorkerThread.h"

#include <gtest/gtest.h>

// One rule writes every size: finds and volumes with eight significant
// digits, totals with four, disks up to TB; always cut, never rounded, never
// with an exponent.
namespace {

struct SizeCase
{
    quint64 Bytes;
    const char *Eight; // size of a find or a volume
    const char *Four;  // totals
};

const SizeCase kCases[] = {
    {0, "0 KB", "0 KB"},
    {1, "0.00 KB", "0.00 KB"},                        // 0.0009765625, cut
    {512, "0.5 KB", "0.5 KB"},
    {1023, "0.99 KB", "0.99 KB"},
    {1536, "1.5 KB", "1.5 KB"},
    {1000000, "976.56 KB", "976.6 KB"},
    {1048575, "1023.99 KB", "1024 KB"},               // four digits round the number before the cut
    {1048576, "1 MB", "1 MB"},
    {5000000, "4.76 MB", "4.76 MB"},
    {123456789, "117.73 MB", "117.7 MB"},
    {1073741824, "1 GB", "1 GB"},
    {1500000000, "1.39 GB", "1.39 GB"},               // not 1.40
    {quint64(9999.7 * 1073741824.0), "9999.7 GB", "9999.7 GB"}, // would round to 1e+04
    {10000ull << 30, "10000 GB", "10000 GB"},
    {(12345ull << 30) + (1ull << 29), "12345.5 GB", "12345.5 GB"},
};

TEST(SizeText, FindsVolumesAndTotals)
{
    for (const SizeCase &c : kCases) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(SizeText(c.Bytes, 8).toStdString(), c.Eight);
        EXPECT_EQ(SizeText(c.Bytes, 4).toStdString(), c.Four);
        EXPECT_EQ(TotalFoundText(c.Bytes, 3, 1).toStdString(),
                  std::string("Total ") + c.Four + " in 3 File(s) in 1 Folder(s)");
    }
    EXPECT_EQ(WorkerThread::GetTotalFoundText(5ull << 30, 4000000000u, 7),
              QStringLiteral("Total 5 GB in 4000000000 File(s) in 7 Folder(s)"));
}

TEST(SizeText, NoExponentEvenForHugeCounts)
{
    for (quint64 bytes : {quint64(1) << 62, ~quint64(0), (quint64(1) << 40) * 10000}) {
        EXPECT_FALSE(SizeText(bytes, 4).contains(QLatin1Char('e'))) << bytes;
        EXPECT_FALSE(SizeText(bytes, 8).contains(QLatin1Char('e'))) << bytes;
    }
    EXPECT_EQ(CutSizeNumber(4294967296.0, 4), QStringLiteral("4294967296"));
    EXPECT_EQ(CutSizeNumber(12345.678, 4), QStringLiteral("12345.67")) << "cut, not rounded";
}

TEST(SizeText, DisksAndVolumesUpToTerabytes)
{
    struct Case { quint64 sectors; quint32 bytesPerSector; const char *text; };
    const Case cases[] = {
        {0, 512, "0 KB"},
        {500107862016ull / 512, 512, "465.76 GB"},
        {(2ull << 40) / 512, 512, "2 TB"},
        {3, 512, "1.5 KB"},
        {1000, 2048, "1.95 MB"},
        {~0ull, 4096, "68719476736 TB"}, // no overflow of the product
        {(12345678901ull << 10) / 512, 512, "11.49 TB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatSizeText(c.sectors, c.bytesPerSector).toStdString(), c.text) << c.sectors;
}

} // namespace
