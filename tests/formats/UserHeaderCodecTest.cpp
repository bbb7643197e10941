/*
 * Checks that UserHeaderCodec turns a USERHEADER into a fixed 321-byte record and back. A sample
 * header stands beside a byte image of it written by hand, and encoding is compared with that
 * image, so matching mistakes in encoder and decoder cannot hide behind a round trip. Later cases
 * patch copies of the image at fixed offsets to reach the limits of the signature, the record
 * length and the texts.
 */
#include "formats/UserHeaderCodec.h"

#include <gtest/gtest.h>

namespace {

USERHEADER SampleHeader()
{
    USERHEADER h;
    h.Name = QStringLiteral("JPEG image");
    h.TypeName = QStringLiteral("JPEG, JPG");
    h.SignatureOffset = 6;
    h.SetSignature(QByteArray::fromHex("FFD8FF"));
    h.Enabled = 1;
    h.FixedByte = 1;
    h.TypeId = 16;
    // Four different bytes, so a wrong byte order shows up in the record.
    h.MaxSizeKb = 0x01020304;
    h.ExactSize = 1;
    h.Group = HeaderGroup::Audio;
    return h;
}

// Bytes of the stored record, written down field by field at their offsets.
QByteArray SampleGolden()
{
    QByteArray g(321, '\0');
    // Overwrites exactly as many bytes as it is given, so the record stays 321 bytes long and a
    // text keeps the zeros behind it as its terminator.
    auto put = [&g](int at, const QByteArray &bytes) { g.replace(at, bytes.size(), bytes); };
    put(8, "JPEG image");
    // The length takes the first two bytes, high byte first: 10 letters give 00 0A, then two zero
    // bytes follow.
    put(268, QByteArray::fromHex("000A0000"));
    put(272, "JPEG, JPG");
    put(288, QByteArray::fromHex("00090000"));
    put(292, QByteArray::fromHex("00000006"));
    // The length byte comes first, then the signature itself.
    put(296, QByteArray::fromHex("03FFD8FF"));
    put(312, QByteArray::fromHex("010110"));
    put(315, QByteArray::fromHex("01020304"));
    put(319, QByteArray::fromHex("0105"));
    return g;
}

} // namespace

TEST(UserHeaderCodec, EncodesFieldsAtTheirOffsetsBigEndian)
{
    EXPECT_EQ(UserHeaderCodec::Encode(SampleHeader()).toHex(), SampleGolden().toHex());
}

TEST(UserHeaderCodec, DecodesGoldenBytesAndRoundTrips)
{
    USERHEADER h;
    QString error;
    ASSERT_TRUE(UserHeaderCodec::Decode(SampleGolden(), &h, &error)) << qPrintable(error);
    EXPECT_EQ(h, SampleHeader());
    EXPECT_EQ(h.SignatureOffset, 6u);
    EXPECT_EQ(h.MaxSizeKb, 0x01020304u);

    USERHEADER user = SampleHeader();
    user.Name = QStringLiteral("My own type \xe9");
    user.TypeName = QStringLiteral("XYZ");
    user.TypeId = 200;
    user.ExactSize = 0;
    user.MaxSizeKb = 5;
    user.SignatureOffset = 497;
    user.SetSignature(QByteArray("0123456789abcde"));
    USERHEADER back;
    ASSERT_TRUE(UserHeaderCodec::Decode(UserHeaderCodec::Encode(user), &back));
    EXPECT_EQ(back, user);
}

TEST(UserHeaderCodec, ReadsFileWrittenByABigEndianWriter)
{
    // The example of the record format: offset stored 00 00 00 06, name
    // length stored 00 0C 00 00.
    QByteArray g = SampleGolden();
    g.replace(268, 4, QByteArray::fromHex("000C0000"));
    USERHEADER h;
    ASSERT_TRUE(UserHeaderCodec::Decode(g, &h));
    EXPECT_EQ(h.SignatureOffset, 6u);
}

TEST(UserHeaderCodec, RefusesRecordsThatCannotBeComparedInsideAUnit)
{
    struct Case {
        const char *what;
        quint32 offset;
        quint8 length;
        bool accepted;
    } cases[] = {
        {"length 0 matches every unit", 0, 0, false},
        {"length 16 overruns the signature field", 0, 16, false},
        {"length 255", 0, 255, false},
        {"ends exactly at the unit end", 497, 15, true},
        {"one byte past the unit end", 498, 15, false},
        {"offset past the unit", 512, 1, false},
        {"huge offset does not wrap", 0xFFFFFFFFu, 2, false},
    };
    // Offset and length count together: 497 + 15 = 512 passes, 498 + 15 = 513 does not. In 32 bits
    // 0xFFFFFFFF + 2 would wrap to 1 and look like a fit.
    for (const Case &c : cases) {
        QByteArray g = SampleGolden();
        g[292] = char(c.offset >> 24);
        g[293] = char(c.offset >> 16);
        g[294] = char(c.offset >> 8);
        g[295] = char(c.offset);
        g[296] = char(c.length);
        USERHEADER h;
        QString error;
        EXPECT_EQ(UserHeaderCodec::Decode(g, &h, &error), c.accepted) << c.what;
        if (!c.accepted) {
            EXPECT_FALSE(error.isEmpty()) << c.what;
        }
    }
}

TEST(UserHeaderCodec, RefusesShortRecords)
{
    USERHEADER h;
    QString error;
    EXPECT_FALSE(UserHeaderCodec::Decode(SampleGolden().left(320), &h, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("short")));
    // The length is right here, so a length check alone would not refuse the null data.
    EXPECT_FALSE(UserHeaderCodec::Decode(nullptr, 321, &h));
}

TEST(UserHeaderCodec, NamesWithoutTerminatorStopAtTheirField)
{
    QByteArray g = SampleGolden();
    // Fills the field to its last byte while the stored length still says 10. The 259 letters
    // expected below show that the field, less one place for the terminator, bounds the text and
    // not that length.
    g.replace(8, 260, QByteArray(260, 'N'));
    g.replace(272, 16, QByteArray(16, 'T'));
    USERHEADER h;
    ASSERT_TRUE(UserHeaderCodec::Decode(g, &h));
    EXPECT_EQ(h.Name, QString(259, QLatin1Char('N')));
    EXPECT_EQ(h.TypeName, QString(15, QLatin1Char('T')));

    // Encoding cuts over-long texts and always leaves the terminator.
    USERHEADER longNames = SampleHeader();
    longNames.Name = QString(400, QLatin1Char('a'));
    longNames.TypeName = QStringLiteral("ABCDEFGHIJKLMNOPQRS");
    const QByteArray bytes = UserHeaderCodec::Encode(longNames);
    EXPECT_EQ(bytes[8 + 259], '\0');
    EXPECT_EQ(bytes[272 + 15], '\0');
    // The 400 letters are cut to 259, which is 0x0103, and the 19 of the type name to 15, which is
    // 0x000F.
    EXPECT_EQ(bytes.mid(268, 4).toHex(), QByteArray("01030000"));
    EXPECT_EQ(bytes.mid(288, 4).toHex(), QByteArray("000f0000"));
}
