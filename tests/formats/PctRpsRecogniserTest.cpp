#include "ImageBuilders.h"
#include "ImageSamples.h"

#include <gtest/gtest.h>

using namespace ImageBuilders;

namespace {

const int kRps = 26, kPct = 69;

} // namespace

TEST(PctRecogniser, SizedFromTheDataLength)
{
    // Data of 10,000 bytes: 68 of matrix and rectangles, the 86-byte image
    // description and the JPEG data.
    const QByteArray pict = QuickTimePict(QByteArray(10000 - 68 - 86, '\xAB'));
    ASSERT_EQ(pict.mid(139, 5), QByteArray("Vjpeg"));
    const Parsed p = ParseData(kPct, pict);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 10196u);
    EXPECT_GE(p.record.Size, quint64(pict.size())); // the end opcode included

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
