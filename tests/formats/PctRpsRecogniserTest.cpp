#include "ImageBuilders.h"
#include "ImageSamples.h"

#include <gtest/gtest.h>

using namespace ImageBuilders;

namespace {

const int kRps = 26, kPct = 69;

} // namespace

TEST(PctRecogniser, SizedFromTheDataLength)
{
    const QByteArray pict = QuickTimePict(QByteArray(10000, '\xAB'));
    ASSERT_EQ(pict.mid(139, 5), QByteArray("Vjpeg"));
    const Parsed p = ParseData(kPct, pict);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 10196u);

    QByteArray other = pict;
    other.replace(140, 4, "rpza");
    EXPECT_FALSE(ParseData(kPct, other).ok);
    // A picture of plain drawing opcodes is no QuickTime picture.
    const QByteArray sample = SampleBytes(QStringLiteral("PICT.pict"));
    if (!sample.isEmpty()) {
        EXPECT_FALSE(ParseData(kPct, sample).ok);
    }
}

TEST(RpsRecogniser, SizedFromTheFormLength)
{
    const QByteArray rps = RpsForm(1000);
    const Parsed p = ParseData(kRps, rps);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 1008u);
    EXPECT_FALSE(ParseData(kRps, QByteArray("FORM") + U32(1000, true) + "AIFF").ok);
}
