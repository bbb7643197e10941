#include "ImageSamples.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kRps = 26, kPct = 69;

// A version 2 picture whose one drawing opcode is QuickTime compressed data
// of codec "jpeg" (its 86-byte image description puts 'V' at 139).
QByteArray QuickTimePict(const QByteArray &jpeg)
{
    QByteArray p = U16(0, true) + QByteArray(8, '\0') + U16(0x0011, true) + U16(0x02FF, true) + U16(0x0C00, true)
        + QByteArray(24, '\0');
    p += U16(0x001E, true) + U16(0x0001, true) + U16(10, true) + QByteArray(8, '\0') + U16(0x00A0, true)
        + U16(0, true) + U32(0, true);
    EXPECT_EQ(p.size(), 62);
    const QByteArray description = U32(86, true) + "jpeg" + QByteArray(78, '\0');
    const QByteArray data = U16(0, true) + QByteArray(36, '\0') + U32(0, true) + QByteArray(8, '\0') + U16(0, true)
        + QByteArray(8, '\0') + U32(0, true) + U32(0, true) + description + jpeg;
    p += U16(0x8200, true) + U32(quint32(jpeg.size()), true) + data + U16(0x00FF, true); // at 64: the data length
    return p;
}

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
    const QByteArray rps = QByteArray("FORM") + U32(1000, true) + "RPS2" + QByteArray(996, 's');
    const Parsed p = ParseData(kRps, rps);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 1008u);
    EXPECT_FALSE(ParseData(kRps, QByteArray("FORM") + U32(1000, true) + "AIFF").ok);
}
