#include "StreamVideoFiles.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kDv = 58, kMxf = 107;

QByteArray DvFrame(const char *start, int length)
{
    QByteArray f(length, '\x22');
    f.replace(0, 4, QByteArray(start, 4));
    return f;
}

// A KLV triplet with a key of the given first eight bytes and a 4-byte BER
// length (0x83 form).
QByteArray Triplet(const QByteArray &key8, int valueLength)
{
    QByteArray key = key8 + QByteArray::fromHex("0D01020101020400");
    QByteArray length = QByteArray::fromHex("83") + U32(quint32(valueLength), true).mid(1);
    return key + length + QByteArray(valueLength, '\x11');
}

const QByteArray kHeaderPartition = QByteArray::fromHex("060E2B3402050101");
const QByteArray kFill = QByteArray::fromHex("060E2B3401010102");

} // namespace

TEST(DvMxfRecogniser, FfmpegFilesAreTakenWhole)
{
    for (const char *name : {"clip_ntsc.dv", "clip_pal.dv"}) {
        const Parsed p = ParseWholeStream(kDv, name);
        EXPECT_EQ(p.skip, 1) << name;
    }
    const Parsed mxf = ParseWholeStream(kMxf, "clip.mxf");
    EXPECT_EQ(mxf.skip, 1);
}

TEST(DvMxfRecogniser, DvIsAWholeNumberOfFrames)
{
    const char *ntsc = "\x1F\x07\x00\x3F";
    const char *pal = "\x1F\x07\x00\xBF";
    struct Case
    {
        QByteArray bytes;
        quint64 size;
    } cases[] = {
        {DvFrame(ntsc, 120000), 120000},
        {DvFrame(ntsc, 120000) + DvFrame(ntsc, 120000), 240000},
        {DvFrame(pal, 144000) + DvFrame(pal, 144000), 288000},
        // The other header form (byte 1 free, 00 80 in bytes 2-3).
        {DvFrame("\x1F\x00\x00\x80", 144000), 144000},
        // Frames not a frame length apart: the first alone.
        {DvFrame(ntsc, 100000) + DvFrame(ntsc, 120000), 120000},
    };
    for (const Case &c : cases) {
        const Parsed p = ParseStream(kDv, c.bytes);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, c.size);
    }
    EXPECT_FALSE(ParseStream(kDv, DvFrame("\x1F\x07\x01\x3F", 120000)).ok);
}

TEST(DvMxfRecogniser, MxfWalksItsTriplets)
{
    const QByteArray file = Triplet(kHeaderPartition, 100) + Triplet(kFill, 3000) + Triplet(kFill, 10);
    const Parsed p = ParseStream(kMxf, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));

    // Only the header partition, then zeros: no file.
    EXPECT_FALSE(ParseStream(kMxf, Triplet(kHeaderPartition, 100) + QByteArray(512, '\0')).ok);
    // Another first key: no file.
    EXPECT_FALSE(ParseStream(kMxf, Triplet(kFill, 100) + Triplet(kFill, 100)).ok);

    // Long BER forms (8 bytes) are read whole: a length past the device is
    // cut at the device's end by the table.
    QByteArray huge = Triplet(kFill, 0);
    huge.replace(16, 4, QByteArray::fromHex("88000000"));
    huge += QByteArray::fromHex("0100000000");
    const QByteArray big = Triplet(kHeaderPartition, 20) + huge;
    MemoryDevice d;
    d.bytes = big + Filler(1000);
    const Parsed cut = ParseWith(kMxf, d);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.record.Size, quint64(d.bytes.size()));
}

TEST(DvMxfRecogniser, MxfPast4GiBIsSizedWhole)
{
    // Header partition, a 5 GiB essence triplet (8-byte BER length), and a
    // footer partition behind it, on a sparse device.
    const quint64 essence = 5ULL << 30;
    QByteArray big = Triplet(kFill, 0);
    big.replace(16, 4, QByteArray::fromHex("88000000"));
    big += QByteArray::fromHex("0140000000");
    const QByteArray head = Triplet(kHeaderPartition, 100) + big;
    const QByteArray footer = Triplet(QByteArray::fromHex("060E2B3402050101"), 200);
    const quint64 footerAt = quint64(head.size()) + essence;
    const Parsed p = ParseSparse(kMxf, {{0, head}, {footerAt, footer}}, footerAt + footer.size() + 4096);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, footerAt + quint64(footer.size()));
    EXPECT_EQ(p.skip, 1);
}
