/*
 * Builds JP2 files from boxes, marker segments and tile parts, and checks that the recogniser
 * finds the end of the code stream, adds the boxes behind it and names the file by its dimensions.
 * The code stream's box carries length 0, so its end has to come from the markers and tile-part
 * lengths inside it.
 */
#include "ImageSamples.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kJp2 = 56;

// The length counts the whole box, its 8 header bytes included: a payload of 14 bytes gives 22.
QByteArray Box(const char *type, const QByteArray &payload)
{
    return U32(quint32(payload.size() + 8), true) + QByteArray(type, 4) + payload;
}

// The length counts its own two bytes but not the marker: a payload of 38 bytes gives 40.
QByteArray Marker(quint16 marker, const QByteArray &payload)
{
    return U16(marker, true) + U16(quint16(payload.size() + 2), true) + payload;
}

// A tile part: SOT with its tile-part length (0: to the end marker), SOD and data.
QByteArray TilePart(int dataBytes, bool lengthGiven = true)
{
    // The SOT segment takes 12 bytes and the SOD marker 2, so 300 data bytes give 314, counted
    // from the first byte of SOT.
    const quint32 psot = lengthGiven ? quint32(12 + 2 + dataBytes) : 0;
    return U16(0xFF90, true) + U16(10, true) + U16(0, true) + U32(psot, true) + QByteArray("\0\1", 2)
        + U16(0xFF93, true) + QByteArray(dataBytes, '\x42');
}

// The ihdr payload stores the height before the width, the reverse of the parameters and of the
// name.
QByteArray File(const QByteArray &tileParts, quint32 w = 640, quint32 h = 480)
{
    const QByteArray ihdr = Box("ihdr", U32(h, true) + U32(w, true) + QByteArray(6, '\0'));
    QByteArray stream = U16(0xFF4F, true) + Marker(0xFF51, QByteArray(38, '\0')) + Marker(0xFF52, QByteArray(10, '\0'))
        + Marker(0xFF5C, QByteArray(4, '\0')) + Marker(0xFF64, "Created by a test") + tileParts + U16(0xFFD9, true);
    return Box("jP  ", QByteArray("\r\n\x87\n", 4)) + Box("ftyp", QByteArray("jp2 \0\0\0\0jp2 ", 12))
        + Box("jp2h", ihdr + Box("colr", QByteArray(7, '\0'))) + U32(0, true) + "jp2c" + stream;
}

} // namespace

TEST(Jp2Recogniser, RealFileAtItsExactSizeNamedByDimensions)
{
    const QByteArray file = ReadFixture(QStringLiteral("images/picture.jp2"));
    ASSERT_FALSE(file.isEmpty());
    const Parsed p = ParseData(kJp2, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.record.Preview1Length, quint32(file.size()));
    EXPECT_EQ(p.info, QStringLiteral("(120x100)"));
    EXPECT_EQ(p.skip, 1);
}

TEST(Jp2Recogniser, WalksBoxesMarkersAndTileParts)
{
    const QByteArray one = File(TilePart(300));
    Parsed p = ParseData(kJp2, one);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(one.size()));
    EXPECT_EQ(p.info, QStringLiteral("(640x480)"));

    // Two tile parts, the last without its length: it runs to the end marker.
    const QByteArray open = File(TilePart(100) + TilePart(200, false), 20000, 5);
    p = ParseData(kJp2, open);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(open.size()));
    // A width of 20000 gives no dimension text, but the size is still found.
    EXPECT_TRUE(p.info.isEmpty());

    // No tile part and no end marker: no code stream, no file.
    const QByteArray headerOnly = File(QByteArray()).left(one.indexOf("jp2c") + 60);
    // The cut leaves 56 bytes of code stream: 2 for the start marker, 42 for the first segment and
    // 12 of the second one's 14. No filler follows, so the walk runs out of bytes there.
    EXPECT_FALSE(ParseData(kJp2, headerOnly, 0).ok);
}

TEST(Jp2Recogniser, BehindTheEndMarkerOnlyBoxesBelong)
{
    const QByteArray file = File(TilePart(300));
    // A box behind the code stream is part of the file.
    const QByteArray withXml = file + Box("xml ", "<x/>");
    Parsed p = ParseData(kJp2, withXml);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(withXml.size()));
    // Bytes that read as a marker segment there are not.
    p = ParseData(kJp2, file + Marker(0xFF52, QByteArray(200, '\x33')));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.skip, 1);
}

TEST(Jp2Recogniser, StrippedSampleIsBounded)
{
    const QByteArray sample = SampleBytes(QStringLiteral("Jpeg2000.jp2"));
    if (sample.isEmpty())
        GTEST_SKIP() << "no shared samples";
    MemoryDevice d;
    d.bytes = sample;
    const Parsed p = ParseWith(kJp2, d);
    ASSERT_TRUE(p.ok);
    EXPECT_GT(p.record.Size, 0u);
    EXPECT_LE(p.record.Size, quint64(sample.size()));
}
