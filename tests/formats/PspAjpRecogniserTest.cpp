#include "ImageSamples.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kPsp = 66, kAjp = 75;

QByteArray PspHeader(quint16 major)
{
    return QByteArray("Paint Shop Pro Image File\n\x1a\0\0\0\0\0", 32) + U16(major, false) + U16(0, false);
}

QByteArray Block(quint16 id, int length, bool old = false)
{
    QByteArray b = QByteArray("~BK\0", 4) + U16(id, false);
    if (old)
        b += U32(quint32(qMin(length, 10)), false);
    return b + U32(quint32(length), false) + QByteArray(length, char('a' + id));
}

QByteArray Record(const QByteArray &keyword, const QByteArray &text = QByteArray())
{
    QByteArray r = keyword.leftJustified(712, '\0');
    if (!text.isEmpty())
        r.replace(132, text.size(), text);
    return r;
}

} // namespace

TEST(PspRecogniser, WalksTheBlocks)
{
    const QByteArray file = PspHeader(7) + Block(0, 1000) + Block(1, 1000) + Block(2, 5000);
    Parsed p = ParseData(kPsp, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 7066u);
    EXPECT_EQ(p.record.Preview1Length, 7066u);

    // Version 3 files have the 14-byte block header.
    const QByteArray old = PspHeader(3) + Block(0, 300, true) + Block(1, 20, true);
    p = ParseData(kPsp, old);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(old.size()));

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
    EXPECT_GT(p.record.Size, 36u);
    EXPECT_LE(p.record.Size, quint64(sample.size()));
}

TEST(AjpRecogniser, KeywordRecords)
{
    const QByteArray header = QByteArray("A J P 1 ").leftJustified(712, ' ');
    const QByteArray file = header + Record("Width") + Record("Height") + Record("Image", "garden.jpg")
        + Record("FixNetscape") + Record("Image", "second.jpg");
    Parsed p = ParseData(kAjp, file + QByteArray(712, '\0'));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.info, QStringLiteral("garden.jpg"));
    EXPECT_EQ(p.skip, 1);

    p = ParseData(kAjp, header + Record("Width") + Record("Height") + Record("Image", "x") + QByteArray(712, '\0'));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 2848u);

    p = ParseData(kAjp, header + Record("Nothing") + Record("Width"));
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.skip, 0);
}
