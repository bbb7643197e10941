// Crafted images for the photo recognisers: JPEG, TIFF, PNG, GIF, BMP.
#include "CraftedCase.h"

using namespace crafted;

namespace {

constexpr int kJpeg = 16, kTiff = 17, kBmp = 19, kGif = 20, kPng = 21;

QByteArray Zeros()
{
    return QByteArray(512, '\0');
}

} // namespace

// Start of image and scan without an end marker: every hit searches on.
CRAFTED_CASE(JpegNoEnd, kJpeg, "JPEG scan data without an end marker", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("FFD8FFE00010") + QByteArray("JFIF\0", 5));
    Put(s, 20, QByteArray::fromHex("FFDA000C"));
    return s;
});

// Application segments whose lengths step from sector to sector.
CRAFTED_CASE(JpegSegmentChain, kJpeg, "JPEG segments chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("FFD8FFE00010"));
    Put(s, 20, QByteArray::fromHex("FFE101FE")); // 2 + 510 bytes: the next lies 512 on
    return s;
});

// A last entry whose data claims 32 MiB.
CRAFTED_CASE(TiffHugeLastEntry, kTiff, "TIFF last entry claiming 32 MiB", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray("II*\0", 4));
    PutLe32(s, 4, 8);
    PutLe16(s, 8, 4);
    const quint16 tags[4][2] = {{0x0100, 3}, {0x0111, 4}, {0x0117, 4}, {0x9286, 7}};
    const quint32 values[4][2] = {{1, 16}, {1, 100}, {1, 10}, {32u << 20, 200}};
    for (int i = 0; i < 4; ++i) {
        const int e = 10 + 12 * i;
        PutLe16(s, e, tags[i][0]);
        PutLe16(s, e + 2, tags[i][1]);
        PutLe32(s, e + 4, values[i][0]);
        PutLe32(s, e + 8, values[i][1]);
    }
    return s;
});

// Directories linked from sector to sector through their next offsets.
CRAFTED_CASE(TiffDirectoryChain, kTiff, "TIFF directories chained across sectors", [](quint64 index, quint64 count) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray("MM\0*", 4));
    PutBe32(s, 4, 8);
    s[8] = 0;
    s[9] = 2;
    const quint16 tags[2] = {0x0111, 0x0117};
    for (int i = 0; i < 2; ++i) {
        const int e = 10 + 12 * i;
        s[e] = char(tags[i] >> 8);
        s[e + 1] = char(tags[i] & 0xFF);
        s[e + 3] = 4;
        s[e + 7] = 1;
        PutBe32(s, e + 8, 16);
    }
    // The next directory: the one in the next sector, counted from the image's start.
    PutBe32(s, 34, index + 1 < count ? quint32((index + 1) * 512 + 8) : 0);
    return s;
});

// Image-data chunks whose lengths carry the chain from sector to sector.
CRAFTED_CASE(PngDataChain, kPng, "PNG image data chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("89504E470D0A1A0A"));
    PutBe32(s, 8, 13);
    Put(s, 12, "IHDR");
    PutBe32(s, 16, 1);
    PutBe32(s, 20, 1);
    PutBe32(s, 33, 500); // 33 + 12 + 500 = 545: the next sector's chunk at 33
    Put(s, 37, "IDAT");
    return s;
});

// A header and nothing the walk can use behind it.
CRAFTED_CASE(PngNoData, kPng, "PNG header without image data", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("89504E470D0A1A0A"));
    PutBe32(s, 8, 13);
    Put(s, 12, "IHDR");
    return s;
});

// Comment sub-blocks that step over the starts of the following sectors.
CRAFTED_CASE(GifCommentChain, kGif, "GIF comment sub-blocks across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "GIF89a");
    PutLe16(s, 6, 1);
    PutLe16(s, 8, 1);
    Put(s, 13, QByteArray::fromHex("21FE"));
    s[15] = char(0xFF); // 256 on
    s[271] = char(0xFF); // and 256 more: the next sector's 15
    return s;
});

// A header whose sizes claim the most a BMP may have.
CRAFTED_CASE(BmpHugeHeader, kBmp, "BMP header claiming 50 MiB", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "BM");
    PutLe32(s, 2, 52428800);
    PutLe32(s, 10, 54);
    PutLe32(s, 14, 40);
    PutLe32(s, 18, 4096);
    PutLe32(s, 22, 4096);
    PutLe16(s, 28, 24);
    return s;
});
