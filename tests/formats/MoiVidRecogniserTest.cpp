#include "StreamVideoFiles.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kMoi = 72, kVid = 90, kFlash = 91;

QByteArray Moi(quint32 size, quint16 a, quint16 b)
{
    QByteArray h(size, '\0');
    h.replace(0, 2, "V6");
    h.replace(2, 4, U32(size - 2, true));
    h.replace(6, 2, U16(2010, true));
    h[8] = 3;
    h[9] = 7;
    h[10] = 9;
    h[11] = 5;
    h.replace(12, 2, U16(7250, true));
    h.replace(218, 2, U16(a, true));
    h.replace(230, 2, U16(b, true));
    return h;
}

QByteArray AppleDouble(const QByteArray &attributes)
{
    QByteArray h(512, '\0');
    h.replace(0, 8, QByteArray::fromHex("0005160700020000"));
    h.replace(8, 8, "Mac OS X");
    h.replace(42, 4, U32(300, true));
    h.replace(46, 4, U32(1200, true));
    h.replace(84, 4, "ATTR");
    h.replace(120, attributes.size(), attributes);
    return h;
}

} // namespace

TEST(MoiVidRecogniser, MoiIsSizedByItsHeaderAndNamedByItsDate)
{
    const QByteArray moi = Moi(3000, 0x1234, 0x1234);
    const Parsed p = ParseStream(kMoi, moi);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 3000u);
    EXPECT_EQ(p.record.DateText, QByteArray("2010030709057"));
    EXPECT_TRUE(p.info.startsWith(QLatin1Char('('))) << qPrintable(p.info);
    EXPECT_FALSE(p.info.contains(QLatin1Char(':')));

    EXPECT_FALSE(ParseStream(kMoi, Moi(3000, 0x1234, 0x1235)).ok);
}

TEST(MoiVidRecogniser, VidKindsAndTheirCap)
{
    QByteArray res = QByteArray("RES ") + U32(1000, false) + "VID HEAD" + QByteArray(1000, 'v');
    EXPECT_EQ(ParseStream(kVid, res).record.Size, 1008u);
    res.replace(8, 8, "VID BODY");
    EXPECT_FALSE(ParseStream(kVid, res).ok);

    const QByteArray flash = QByteArray("FWS\x07", 4) + U32(100000000, false) + QByteArray(600, 'f');
    const Parsed f = ParseUncut(kFlash, flash);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.record.Size, 20971520u);
    EXPECT_FALSE(ParseStream(kFlash, QByteArray("FWS\x06", 4) + U32(100, false) + QByteArray(600, 'f')).ok);
}

TEST(MoiVidRecogniser, AppleDoubleIsNamedByItsAttribute)
{
    const Parsed p = ParseStream(kVid, AppleDouble("com.apple.x&name=CLIP0001.MOV&size=1"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 1500u);
    EXPECT_EQ(p.info, QStringLiteral("CLIP0001."));

    const Parsed none = ParseStream(kVid, AppleDouble("nothing here"));
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(none.info.isEmpty());
}
