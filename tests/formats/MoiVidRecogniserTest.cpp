/*
 * Checks that sizes come from header fields, and names and dates from metadata, for MOI indexes,
 * RES and AppleDouble files (both type 90) and Flash. Synthetic headers are changed in single
 * fields to show what gets a file refused, and one sample recording backs the MOI case.
 */
#include "MovieBytes.h"
#include "Samples.h"
#include "StreamVideoFiles.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using MovieBytes::AppleDouble;
using MovieBytes::Moi;
using namespace TestBytes;

namespace {

const int kMoi = 72, kVid = 90, kFlash = 91;

} // namespace

TEST(MoiVidRecogniser, MoiIsSizedByItsHeaderAndNamedByItsDate)
{
    const QByteArray moi = Moi(3000, 0x1234, 0x1234);
    const Parsed p = ParseStream(kMoi, moi);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 3000u);
    // Year, month, day, hour and minute are padded, then 7250 ms adds its whole seconds as a bare
    // 7.
    EXPECT_EQ(p.record.DateText, QByteArray("2010030709057"));
    EXPECT_TRUE(p.info.startsWith(QLatin1Char('('))) << qPrintable(p.info);
    EXPECT_FALSE(p.info.contains(QLatin1Char(':')));

    EXPECT_FALSE(ParseStream(kMoi, Moi(3000, 0x1234, 0x1235)).ok);
}

// A camcorder's own index: its size field (320) is its whole length.
TEST(MoiVidRecogniser, TheSampleMoiIsAsLongAsItsSizeFieldSays)
{
    const QByteArray sample = sampleBytes(QStringLiteral("MOI.moi"));
    ASSERT_EQ(sample.size(), 320) << "the shared sample MOI.moi";
    const Parsed p = ParseStream(kMoi, sample);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 320u);
    EXPECT_TRUE(p.info.contains(QLatin1String("2011"))) << qPrintable(p.info);
}

TEST(MoiVidRecogniser, VidKindsAndTheirCap)
{
    QByteArray res = QByteArray("RES ") + U32(1000, false) + "VID HEAD" + QByteArray(1000, 'v');
    // The field's 1000 plus the 8 bytes before "VID HEAD", not the 1016 bytes built.
    EXPECT_EQ(ParseStream(kVid, res).record.Size, 1008u);
    res.replace(8, 8, "VID BODY");
    EXPECT_FALSE(ParseStream(kVid, res).ok);

    const QByteArray flash = QByteArray("FWS\x07", 4) + U32(100000000, false) + QByteArray(600, 'f');
    const Parsed f = ParseUncut(kFlash, flash);
    ASSERT_TRUE(f.ok);
    // The declared 100000000 is capped at 20 MiB; ParseUncut keeps the device's end from cutting
    // it first.
    EXPECT_EQ(f.record.Size, 20971520u);
    EXPECT_FALSE(ParseStream(kFlash, QByteArray("FWS\x06", 4) + U32(100, false) + QByteArray(600, 'f')).ok);
}

TEST(MoiVidRecogniser, AppleDoubleIsNamedByItsAttribute)
{
    const Parsed p = ParseStream(kVid, AppleDouble("com.apple.x&name=CLIP0001.MOV&size=1"));
    ASSERT_TRUE(p.ok);
    // The words at 42 and 46 added, 300 + 1200; the built header is only 512 bytes.
    EXPECT_EQ(p.record.Size, 1500u);
    // The extension goes but its dot stays.
    EXPECT_EQ(p.info, QStringLiteral("CLIP0001."));

    const Parsed none = ParseStream(kVid, AppleDouble("nothing here"));
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(none.info.isEmpty());
}
