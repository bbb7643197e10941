/*
 * Checks how recogniser 54 sizes and names Photoshop documents. Small builders assemble a file
 * from the inside out: Resource and Slices make resource blocks, and Document puts the header,
 * section lengths, layer filler and image data around them. The tests parse these bytes, or real
 * files, and compare acceptance, size and name with what the sections add up to.
 */
#include "ImageSamples.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kPsd = 54;

QByteArray Resource(quint16 id, const QByteArray &data)
{
    // The two zero bytes are an empty, padded block name, so a block takes 12 bytes before its
    // data.
    QByteArray b = QByteArray("8BIM") + U16(id, true) + QByteArray(2, '\0') + U32(quint32(data.size()), true) + data;
    // The pad byte is not in the block's own length, but it does count in the section length that
    // Document writes.
    if (data.size() % 2)
        b += '\0';
    return b;
}

// The slices resource with its group name.
QByteArray Slices(const QString &group)
{
    // The count is in UTF-16 units, not bytes: "Holiday" stores 7, then 14 bytes of text.
    QByteArray d = U32(6, true) + QByteArray(16, '\0') + U32(quint32(group.size()), true);
    for (QChar c : group)
        d += U16(c.unicode(), true);
    return Resource(0x041A, d + QByteArray(8, '\0'));
}

QByteArray Header(quint16 channels, quint32 h, quint32 w, quint16 depth = 8)
{
    // The closing zero is the length of an empty colour mode section, which brings the result to
    // 30 bytes.
    return QByteArray("8BPS") + U16(1, true) + QByteArray(6, '\0') + U16(channels, true) + U32(h, true) + U32(w, true)
        + U16(depth, true) + U16(3, true) + U32(0, true);
}

// Nothing here matches data to the dimensions; a caller wanting a complete raw file with the
// defaults must pass 3 x 200 x 100 = 60000 bytes.
QByteArray Document(const QByteArray &resources, int layerBytes, quint16 method, const QByteArray &data,
                    quint16 channels = 3, quint32 h = 200, quint32 w = 100)
{
    return Header(channels, h, w) + U32(quint32(resources.size()), true) + resources + U32(quint32(layerBytes), true)
        + QByteArray(layerBytes, '\x05') + U16(method, true) + data;
}

} // namespace

TEST(PsdRecogniser, RealFilesAtTheirExactSize)
{
    // 16-bit raw samples, and 8-bit run-length rows.
    for (const char *name : {"picture_raw.psd", "picture_rle.psd"}) {
        const QByteArray file = ReadFixture(QStringLiteral("images/") + name);
        ASSERT_FALSE(file.isEmpty()) << name;
        const Parsed p = ParseData(kPsd, file);
        ASSERT_TRUE(p.ok) << name;
        EXPECT_EQ(p.record.Size, quint64(file.size())) << name;
        EXPECT_EQ(p.skip, 0);
    }
}

TEST(PsdRecogniser, SizedBySectionsAndNamedBySlices)
{
    // 1000 bytes of resources, 500 of layer data, 3 x 100 x 200 raw samples.
    const QByteArray filler = Resource(0x0400, QByteArray(988, 'r'));
    ASSERT_EQ(filler.size(), 1000);
    QByteArray raw = Document(filler, 500, 0, QByteArray(60000, '\x07'));
    Parsed p = ParseData(kPsd, raw);
    ASSERT_TRUE(p.ok);
    // 30 header + 4 + 1000 resources + 4 + 500 layer data + 2 method + 60000 samples.
    EXPECT_EQ(p.record.Size, 61540u);
    EXPECT_TRUE(p.info.isEmpty());

    // The slices come second, so the name is found only by stepping over the block before them.
    p = ParseData(kPsd, Document(Resource(0x03ED, QByteArray(16, '\0')) + Slices(QStringLiteral("Holiday")), 0, 0,
                                 QByteArray(60000, '\x07')));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.info, QStringLiteral("Holiday"));

    // Run-length rows: the table of 16-bit counts (read unsigned), then the rows.
    QByteArray table, rows;
    for (int r = 0; r < 2 * 3; ++r) {
        // 0x9000 is 36864, but negative as a signed 16-bit value, which would spoil the sum of the
        // rows.
        const quint16 n = r == 0 ? 0x9000 : quint16(10 + r);
        table += U16(n, true);
        rows += QByteArray(n, '\x01');
    }
    const QByteArray rle = Document(Resource(0x03ED, QByteArray(16, '\0')), 0, 1, table + rows, 3, 2, 100);
    p = ParseData(kPsd, rle);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(rle.size()));

    EXPECT_FALSE(ParseData(kPsd, Document(filler, 0, 2, QByteArray(100, '\0'))).ok); // ZIP
    EXPECT_FALSE(ParseData(kPsd, Document(QByteArray(20, 'x'), 0, 0, QByteArray())).ok); // no resource block
}

TEST(PsdRecogniser, RowTableLongerThanTheRangeIsRefused)
{
    // 56 channels of 30000 rows claim a 3 MiB table behind a short file.
    const QByteArray doc = Document(Resource(0x03ED, QByteArray(16, '\0')), 0, 1, QByteArray(64, '\x01'), 56, 30000,
                                    30000);
    EXPECT_FALSE(ParseData(kPsd, doc).ok);
}

// The large document form: version 2, a 64-bit layer-and-mask length.
TEST(PsdRecogniser, LargeFormWithItsLongLayerLength)
{
    // The stated length and the bytes present are separate so that the length can lie. The layer
    // data starts at byte 70 (30 + 4 + 28 + 8), so a length of 2^64 - 41 wraps to byte 29, inside
    // the header.
    const auto large = [](quint64 layerLength, int layerBytes) {
        QByteArray h = Header(3, 200, 100);
        h.replace(4, 2, U16(2, true));
        const QByteArray resources = Resource(0x03ED, QByteArray(16, '\0'));
        return h + U32(quint32(resources.size()), true) + resources + U32(quint32(layerLength >> 32), true)
            + U32(quint32(layerLength), true) + QByteArray(layerBytes, '\x05') + U16(0, true)
            + QByteArray(60000, '\x07');
    };
    const QByteArray doc = large(40, 40);
    const Parsed p = ParseData(kPsd, doc);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(doc.size()));
    // A length that wraps the image data's place round to the file's start.
    EXPECT_FALSE(ParseData(kPsd, large(~quint64(0) - 40, 40)).ok);
}

TEST(PsdRecogniser, StrippedSampleIsNamedAndBounded)
{
    const QByteArray sample = SampleBytes(QStringLiteral("Photoshop.psd"));
    if (sample.isEmpty())
        GTEST_SKIP() << "no shared samples";
    MemoryDevice d;
    d.bytes = sample;
    const Parsed p = ParseWith(kPsd, d);
    ASSERT_TRUE(p.ok);
    EXPECT_LE(p.record.Size, quint64(sample.size()));
    EXPECT_EQ(p.info, QStringLiteral("b"));
}
