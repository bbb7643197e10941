/*
 * Checks how the BMP recogniser works out a bitmap's size from its header, which headers it
 * refuses and when it names the find by its dimensions. Tests build headers byte by byte, and
 * ParseBytes puts them before filler and runs the recogniser at the start of the device. Most
 * inputs have no pixels of their own, so the sizes expected come from header fields alone.
 */
#include "MemoryDevice.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kBmp = 19;

// A Windows bitmap header (40 bytes of information header).
QByteArray Header(quint32 fileSize, quint32 dataOffset, qint32 w, qint32 h, quint16 bits, quint32 imageBytes)
{
    // These 14 bytes and the 40 of the information header make 54, the data offset most cases
    // pass. A negative height keeps its two's complement bits through the cast.
    QByteArray b = QByteArray("BM", 2) + U32(fileSize, false) + U32(0, false) + U32(dataOffset, false);
    b += U32(40, false) + U32(quint32(w), false) + U32(quint32(h), false) + U16(1, false) + U16(bits, false);
    b += U32(0, false) + U32(imageBytes, false) + QByteArray(16, '\0');
    return b;
}

Parsed ParseBytes(const QByteArray &bytes, const QString &infoBefore = QString())
{
    MemoryDevice d;
    d.bytes = bytes + Filler(16384);
    Parsed p;
    // The recogniser gets a pointer to this text, so a text put in beforehand shows whether it was
    // replaced or left alone.
    p.info = infoBefore;
    const ParserContext ctx = d.Context(0, &p.info);
    p.ok = ParserTable::Run(kBmp, ctx, &p.record, &p.skip, 0) == ParseOutcome::Accepted;
    return p;
}

} // namespace

TEST(BmpRecogniser, RealFile)
{
    const QByteArray file = ReadFixture(QStringLiteral("media/picture.bmp"));
    ASSERT_FALSE(file.isEmpty());
    const Parsed p = ParseBytes(file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.record.Preview1Length, quint32(file.size()));
    EXPECT_EQ(p.info, QStringLiteral("(48x32)"));
}

TEST(BmpRecogniser, SizeFromTheHeader)
{
    // A given image byte count is added to the data offset, 54 + 4000 = 4054, and the file-size
    // field of 5000 is ignored. Without one, 10 x 10 x 24 / 8 = 300 gives 354, and the larger of
    // that and the field counts. A width of 0 leaves just 54, so the field's 100 wins; the one-bit
    // case is 62 + 1250.
    const struct { QByteArray header; quint64 size; const char *name; } cases[] = {
        {Header(5000, 54, 10, 10, 24, 4000), 4054, "(10x10)"},       // image byte count given
        {Header(100, 54, 10, 10, 24, 0), 354, "(10x10)"},            // from width x height x bits
        {Header(9000, 54, 10, 10, 24, 0), 9000, "(10x10)"},          // at least the file-size field
        {Header(100, 54, 10, -10, 24, 0), 354, ""},                  // top-down: the height's magnitude
        {Header(100, 54, 0, 10, 24, 0), 100, ""},
        {Header(100, 62, 10000, 1, 1, 0), 1312, ""},
    };
    for (const auto &c : cases) {
        const Parsed p = ParseBytes(c.header, QStringLiteral("kept"));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, c.size);
        // An empty name in the table means the recogniser must leave the earlier text as it was.
        EXPECT_EQ(p.info, *c.name ? QString::fromLatin1(c.name) : QStringLiteral("kept"));
    }
    // OS/2 header of 12 bytes: 16-bit fields.
    QByteArray os2 = QByteArray("BM", 2) + U32(26, false) + U32(0, false) + U32(26, false) + U32(12, false)
                     + U16(20, false) + U16(4, false) + U16(1, false) + U16(8, false);
    // The headers take 14 + 12 = 26 bytes and the pixels 20 x 4 x 8 / 8 = 80.
    const Parsed p = ParseBytes(os2);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 26u + 80u);
    EXPECT_EQ(p.info, QStringLiteral("(20x4)"));
}

TEST(BmpRecogniser, RefusedHeaders)
{
    QByteArray reserved = Header(100, 54, 10, 10, 24, 0);
    reserved[7] = 1;
    EXPECT_FALSE(ParseBytes(reserved).ok);
    // 5000 x 5000 x 3 is 75000000 bytes, against a limit of 52428800.
    EXPECT_FALSE(ParseBytes(Header(100, 54, 5000, 5000, 24, 0)).ok);        // above 50 MiB
    EXPECT_FALSE(ParseBytes(Header(100, 54, 10, 10, 24, 60000000)).ok);
    // Products that would wrap in 32 bits are still too large.
    const Parsed p = ParseBytes(Header(100, 54, 0x10000, 0x10000, 32, 0));
    EXPECT_FALSE(p.ok);
    // A refused header must leave the record untouched.
    EXPECT_EQ(p.record.Size, 0u);
    EXPECT_EQ(p.record.Preview1Length, 0u);
    EXPECT_FALSE(ParseBytes(QByteArray()).ok);
}

// A version 5 header whose colour profile is stored behind the pixels: the
// find reaches the profile's end, not only the pixels'.
TEST(BmpRecogniser, EmbeddedProfileBehindThePixelsIsKept)
{
    const quint32 pixels = 10 * 10 * 3, dataOffset = 14 + 124, profileSize = 600;
    // 138 + 300 - 14 = 424, since the information header starts at byte 14 of the file.
    const quint32 profileAt = dataOffset + pixels - 14; // counted from the header
    const quint32 fileSize = dataOffset + pixels + profileSize;
    QByteArray v5 = QByteArray("BM", 2) + U32(fileSize, false) + U32(0, false) + U32(dataOffset, false);
    QByteArray info = U32(124, false) + U32(10, false) + U32(10, false) + U16(1, false) + U16(24, false)
                      + U32(0, false) + U32(pixels, false) + QByteArray(16, '\0');
    // Each run of zeros is measured from the bytes so far, which puts the next field at offset 56
    // here and the profile's offset and size at 112 and 116 below.
    info += QByteArray(56 - info.size(), '\0') + U32(0x4D424544, false);
    info += QByteArray(112 - info.size(), '\0') + U32(profileAt, false) + U32(profileSize, false) + U32(0, false);
    v5 += info;
    ASSERT_EQ(v5.size(), int(dataOffset));
    const Parsed p = ParseBytes(v5 + QByteArray(int(pixels), '\x33') + QByteArray(int(profileSize), '\x44'));
    ASSERT_TRUE(p.ok);
    // The pixels end at 438 and the profile at 14 + 424 + 600 = 1038. As the image byte count is
    // given, the file-size field does not decide this.
    EXPECT_EQ(p.record.Size, quint64(fileSize));
    EXPECT_EQ(p.skip, 1);
}
