/*
 * Pins the 516-byte on-disk layout of the image trailer. A sample record is encoded and compared
 * byte by byte in both byte orders, then decoded again to show that nothing is lost. The remaining
 * cases feed Decode wrong lengths, a displaced or altered signature and texts longer than their
 * fields.
 */
#include "device/VOLUMEINFO.h"
#include "device/IMAGETRAILER.h"

#include <gtest/gtest.h>

namespace {

IMAGETRAILER Sample(quint8 flag)
{
    IMAGETRAILER t = IMAGETRAILER::Blank();
    // Four different low bytes make a swapped byte order show up in the golden bytes.
    t.UnitCount = 0x0000000001020304ULL;
    t.ImageType = quint32(MediaKindCode::ImageRemovableDisk);
    t.FsClassCode = 2;
    t.DeviceName = QStringLiteral("CARD");
    t.CreatedText = QStringLiteral("Sat Dec 12 2026 , 03:09:32");
    t.SourceSectorSize = 4096;
    t.ByteOrderFlag = flag;
    return t;
}

} // namespace

TEST(IMAGETRAILERTest, GoldenBytesLittleEndian)
{
    const QByteArray b = Sample(1).Encode();
    // 8 + 4 + 1 + 128 (name) + 306 (signature area) + 64 (created text) + 4 + 1 = 516.
    ASSERT_EQ(b.size(), 516);
    EXPECT_EQ(b.mid(0, 8), QByteArray::fromHex("0403020100000000"));
    EXPECT_EQ(b.mid(8, 4), QByteArray::fromHex("08000000"));
    EXPECT_EQ(b.at(12), 2);
    // Four UTF-16 units and the zero unit that follows them.
    EXPECT_EQ(b.mid(13, 10), QByteArray::fromHex("43004100520044000000"));
    EXPECT_EQ(b.mid(141, 29), QByteArray("MEDIAIMAGEVANTRELPELORIXPHOTO"));
    EXPECT_EQ(b.mid(170, 277), QByteArray(277, '\0'));
    EXPECT_EQ(b.mid(447, 4), QByteArray::fromHex("53006100"));          // "Sa"
    EXPECT_EQ(b.mid(447 + 52, 12), QByteArray(12, '\0'));                  // 26 units used, 6 left
    EXPECT_EQ(b.mid(511, 4), QByteArray::fromHex("00100000"));
    EXPECT_EQ(quint8(b.at(515)), 1);
}

TEST(IMAGETRAILERTest, GoldenBytesBigEndian)
{
    const QByteArray b = Sample(0).Encode();
    EXPECT_EQ(b.mid(0, 8), QByteArray::fromHex("0000000001020304"));
    EXPECT_EQ(b.mid(8, 4), QByteArray::fromHex("00000008"));
    // Text units follow the flag as well: 'C' (0x0043) is stored as 00 43.
    EXPECT_EQ(b.mid(13, 4), QByteArray::fromHex("00430041"));
    EXPECT_EQ(b.mid(511, 4), QByteArray::fromHex("00001000"));
    EXPECT_EQ(quint8(b.at(515)), 0);
}

TEST(IMAGETRAILERTest, RoundTripsInBothByteOrders)
{
    for (quint8 flag : {quint8(1), quint8(0)}) {
        const IMAGETRAILER in = Sample(flag);
        IMAGETRAILER out;
        // Decode is given no byte order, so it has to take it from the flag in the last byte.
        ASSERT_TRUE(IMAGETRAILER::Decode(in.Encode(), &out));
        EXPECT_EQ(out.UnitCount, in.UnitCount);
        EXPECT_EQ(out.ImageType, in.ImageType);
        EXPECT_EQ(out.FsClassCode, in.FsClassCode);
        EXPECT_EQ(out.DeviceName, in.DeviceName);
        EXPECT_EQ(out.CreatedText, in.CreatedText);
        EXPECT_EQ(out.SourceSectorSize, in.SourceSectorSize);
        EXPECT_EQ(out.ByteOrderFlag, flag);
        EXPECT_TRUE(out.HasOurSignature());
        // Also covers bytes that the field comparisons above leave out.
        EXPECT_EQ(out.Encode(), in.Encode());
    }
}

TEST(IMAGETRAILERTest, RejectsWrongLengthAndForeignSignature)
{
    IMAGETRAILER t;
    QString error;
    EXPECT_FALSE(IMAGETRAILER::Decode(QByteArray(515, '\0'), &t, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(IMAGETRAILER::Decode(QByteArray(517, '\0'), &t));

    QByteArray shifted = Sample(1).Encode();
    shifted.insert(141, 'X');
    // Restores the length to 516, so Decode accepts the buffer and only the signature, now one
    // byte late, differs.
    shifted.chop(1);
    ASSERT_TRUE(IMAGETRAILER::Decode(shifted, &t));
    EXPECT_FALSE(t.HasOurSignature());

    // The 29 bytes at 141-169 decide; byte 170 is not consulted.
    QByteArray noZero = Sample(1).Encode();
    noZero[170] = 'Z';
    ASSERT_TRUE(IMAGETRAILER::Decode(noZero, &t));
    EXPECT_TRUE(t.HasOurSignature());
    QByteArray lastByte = Sample(1).Encode();
    lastByte[169] = 'Z';
    ASSERT_TRUE(IMAGETRAILER::Decode(lastByte, &t));
    EXPECT_FALSE(t.HasOurSignature());
}

TEST(IMAGETRAILERTest, LongTextsAreCutToTheirFields)
{
    IMAGETRAILER t = Sample(1);
    // 64 units fill all 128 bytes, leaving no terminator, so reading must stop at the field's end.
    t.DeviceName = QString(80, QLatin1Char('n'));
    t.CreatedText = QString(40, QLatin1Char('c'));
    IMAGETRAILER out;
    ASSERT_TRUE(IMAGETRAILER::Decode(t.Encode(), &out));
    EXPECT_EQ(out.DeviceName, QString(64, QLatin1Char('n')));
    EXPECT_EQ(out.CreatedText, QString(32, QLatin1Char('c')));
    // The name field ends right before byte 141, so an overlong name written whole would overwrite
    // the signature.
    EXPECT_TRUE(out.HasOurSignature());
}
