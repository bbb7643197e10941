/*
 * Checks two recognisers that size a file by walking its parts: type 66 goes from block to block,
 * type 75 from keyword record to keyword record. Built files give exact sizes, while the real
 * sample gives only bounds.
 */
#include "ImageBuilders.h"
#include "ImageSamples.h"

#include <gtest/gtest.h>

using namespace ImageBuilders;

namespace {

const int kPsp = 66, kAjp = 75;

} // namespace

TEST(PspRecogniser, WalksTheBlocks)
{
    const QByteArray file = PspHeader(7) + PspBlock(0, 1000) + PspBlock(1, 1000) + PspBlock(2, 5000);
    Parsed p = ParseData(kPsp, file);
    ASSERT_TRUE(p.ok);
    // 36 bytes of file header, three 10-byte block headers and 7000 bytes of content; the preview
    // spans the whole file too.
    EXPECT_EQ(p.record.Size, 7066u);
    EXPECT_EQ(p.record.Preview1Length, 7066u);

    // Version 3 files have the 14-byte block header.
    const QByteArray old = PspHeader(3) + PspBlock(0, 300, true) + PspBlock(1, 20, true);
    p = ParseData(kPsp, old);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(old.size()));

    // A wrong block mark straight after the header leaves no block to count, so the file is
    // refused.
    EXPECT_FALSE(ParseData(kPsp, PspHeader(7) + QByteArray("~BX\0", 4) + QByteArray(100, '\0')).ok);
}

TEST(PspRecogniser, StrippedSampleIsBounded)
{
    const QByteArray sample = SampleBytes(QStringLiteral("PSP.psp"));
    if (sample.isEmpty())
        GTEST_SKIP() << "no shared samples";
    MemoryDevice d;
    d.bytes = sample;
    const Parsed p = ParseWith(kPsp, d);
    ASSERT_TRUE(p.ok);
    // More than the 36-byte file header, so the walk got past it.
    EXPECT_GT(p.record.Size, 36u);
    EXPECT_LE(p.record.Size, quint64(sample.size()));
}

TEST(AjpRecogniser, KeywordRecords)
{
    const QByteArray header = AjpHeader();
    const QByteArray file = header + AjpRecord("Width") + AjpRecord("Height") + AjpRecord("Image", "garden.jpg")
        + AjpRecord("FixNetscape") + AjpRecord("Image", "second.jpg");
    Parsed p = ParseData(kAjp, file + QByteArray(712, '\0'));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    // The first Image record gives the name; the later "second.jpg" does not replace it.
    EXPECT_EQ(p.info, QStringLiteral("garden.jpg"));
    EXPECT_EQ(p.skip, 1);

    p = ParseData(kAjp, header + AjpRecord("Width") + AjpRecord("Height") + AjpRecord("Image", "x") + QByteArray(712, '\0'));
    ASSERT_TRUE(p.ok);
    // Four times 712, for the header and three records; the zero tail is not counted.
    EXPECT_EQ(p.record.Size, 2848u);

    p = ParseData(kAjp, header + AjpRecord("Nothing") + AjpRecord("Width"));
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.skip, 0);
}
