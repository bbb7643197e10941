/*
 * Runs DjVu and IFF ILBM files through the recognisers numbered 79 and 82 and checks the size,
 * info text and skip value that come back. The DjVu cases write their form header by hand, while
 * the IFF cases go through Ilbm, which puts chunks made by Chunk behind a bitmap header. Fixture
 * files must come out at exactly their own length; an empty fixture fails its test, while a
 * missing shared sample skips it.
 */
#include "ImageSamples.h"
#include "TestBytes.h"

#include "formats/DjvuRecogniser.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kDjvu = 79, kIff = 82;

// The length field holds the data size without the pad byte, so a walk has to round up itself:
// "tulip" stores 5 but takes 8 + 5 + 1 = 14 bytes.
QByteArray Chunk(const char *id, const QByteArray &data)
{
    QByteArray c = QByteArray(id, 4) + U32(quint32(data.size()), true) + data;
    if (data.size() % 2)
        c += '\0';
    return c;
}

QByteArray Ilbm(const QByteArray &chunksAfterHeader, quint16 w = 320, quint16 h = 200)
{
    const QByteArray bmhd = Chunk("BMHD", U16(w, true) + U16(h, true) + QByteArray(16, '\0'));
    // The form length counts the type ILBM but not FORM or itself. With no further chunks it is 4
    // + 8 + 20 = 32, and the whole file is 40 bytes.
    const QByteArray body = "ILBM" + bmhd + chunksAfterHeader;
    return "FORM" + U32(quint32(body.size()), true) + body;
}

} // namespace

TEST(DjvuRecogniser, RealFilesAtTheirExactSizeNamedByPageSize)
{
    for (const char *name : {"page.djvu", "document.djvu"}) {
        const QByteArray file = ReadFixture(QStringLiteral("images/") + name);
        ASSERT_FALSE(file.isEmpty()) << name;
        const Parsed p = ParseData(kDjvu, file);
        ASSERT_TRUE(p.ok) << name;
        EXPECT_EQ(p.record.Size, quint64(file.size())) << name;
        EXPECT_EQ(p.record.Preview1Length, quint32(file.size())) << name;
        // The document's second component is the 48 x 32 page.
        EXPECT_EQ(p.info, QStringLiteral("(48x32)")) << name;
    }
}

TEST(DjvuRecogniser, SizeFromTheFormLength)
{
    const QByteArray page = QByteArray("AT&TFORM") + U32(30000, true) + "DJVUINFO" + U32(10, true) + U16(2550, true)
        + U16(3300, true);
    // The array is only 28 bytes long, so the expected size has to come from the length field:
    // 30000 plus the 12 bytes of AT&T, FORM and the length itself.
    Parsed p = ParseUncut(DjvuRecogniser::GetDjvuFileSize, page);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 30012u);
    EXPECT_EQ(p.info, QStringLiteral("(2550x3300)"));

    // A DJVI form without an INFO chunk still gets its size, 500 + 12, but has no page size to
    // show.
    p = ParseData(kDjvu, QByteArray("AT&TFORM") + U32(500, true) + "DJVIANTa");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 512u);
    EXPECT_TRUE(p.info.isEmpty());

    // A directory entry pointing far outside the document names nothing.
    const QByteArray bad = QByteArray("AT&TFORM") + U32(2000, true) + "DJVMDIRM" + U32(20, true) + "\x81" + U16(2, true)
        + U32(40, true) + U32(0xFFFFFFF0, true);
    p = ParseData(kDjvu, bad);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 2012u);
    EXPECT_TRUE(p.info.isEmpty());
}

TEST(DjvuRecogniser, StrippedSampleIsBounded)
{
    const QByteArray sample = SampleBytes(QStringLiteral("DjVu.djvu"));
    if (sample.isEmpty())
        GTEST_SKIP() << "no shared samples";
    MemoryDevice d;
    d.bytes = sample;
    const Parsed p = ParseWith(kDjvu, d);
    ASSERT_TRUE(p.ok);
    EXPECT_LE(p.record.Size, quint64(sample.size()));
}

TEST(IffRecogniser, RealFileAtItsExactSize)
{
    const QByteArray file = ReadFixture(QStringLiteral("images/picture.iff"));
    ASSERT_FALSE(file.isEmpty());
    const Parsed p = ParseData(kIff, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.info, QStringLiteral("(48x32)"));
    EXPECT_EQ(p.skip, 1);
}

TEST(IffRecogniser, WalksTheChunksToTheBody)
{
    // CMAP, CAMG and BODY behind a 20-byte bitmap header.
    const QByteArray file = Ilbm(Chunk("CMAP", QByteArray(48, 'c')) + Chunk("CAMG", QByteArray(4, 'g'))
                                 + Chunk("BODY", QByteArray(64000, 'b')));
    Parsed p = ParseData(kIff, file);
    ASSERT_TRUE(p.ok);
    // 40 bytes to the end of BMHD, 56 for CMAP, 12 for CAMG and 64008 for BODY.
    EXPECT_EQ(p.record.Size, 64116u);
    EXPECT_EQ(p.info, QStringLiteral("(320x200)"));

    // An odd-length NAME chunk is padded; chunks behind BODY that the FORM
    // length does not hold leave the size at BODY's end.
    QByteArray named = Ilbm(Chunk("NAME", "tulip") + Chunk("BODY", QByteArray(100, 'b')));
    // Taken before ANNO is appended, as the form length was already fixed inside Ilbm: 40 + 14 +
    // 108 = 162 bytes.
    const quint64 bodyEnd = quint64(named.size());
    named.append(Chunk("ANNO", "note"));
    p = ParseData(kIff, named);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, bodyEnd);
    EXPECT_EQ(p.skip, 0);

    // No BODY: recognised, no size. An unknown chunk first: not recognised.
    p = ParseData(kIff, Ilbm(Chunk("CMAP", QByteArray(6, 'c'))), 0);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 0u);
    EXPECT_FALSE(ParseData(kIff, Ilbm(Chunk("XYZW", "data") + Chunk("BODY", "b"))).ok);
}
