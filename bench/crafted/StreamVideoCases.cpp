// Crafted images for the stream video recognisers: MPEG program and
// elementary streams, VOB, camcorder transport streams, DV, MXF, Matroska,
// Ogg video, RealMedia, MOI and VID.
#include "CraftedCase.h"

using namespace crafted;

namespace {

constexpr int kMpeg = 47, kMpegVideo = 48, kDv = 58, kRm = 59, kMkv = 67, kOgm = 71, kMoi = 72, kVob = 73,
              kVid = 90, kTod = 92, kMxf = 107;

QByteArray Zeros()
{
    return QByteArray(512, '\0');
}

QByteArray Code(uchar code)
{
    return QByteArray("\0\0\1", 3) + char(code);
}

void PutBe16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

} // namespace

// Packs and packets chained from sector to sector without a system header or
// program end: no hit's walk succeeds, and each would walk to the end.
CRAFTED_CASE(MpegPacketChain, kMpeg, "MPEG packs and packets chained across sectors, never a stream", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, Code(0xBA) + QByteArray::fromHex("2100010001A19D15"));
    Put(s, 12, Code(0xE0));
    PutBe16(s, 16, 512 - 12 - 6); // the next sector's pack
    return s;
});

// The same with a system header: every walk succeeds and ends at the image's end.
CRAFTED_CASE(MpegStreamChain, kMpeg, "MPEG program stream across the image", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, Code(0xBA) + QByteArray::fromHex("2100010001A19D15"));
    Put(s, 12, Code(0xBB) + QByteArray::fromHex("000680000104E1FF"));
    Put(s, 24, Code(0xE0));
    PutBe16(s, 28, 512 - 24 - 6);
    return s;
});

// Video sequences joined end to start from sector to sector.
CRAFTED_CASE(MpegSequenceChain, kMpegVideo, "MPEG video sequences joined across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, Code(0xB3));
    Put(s, 12, Code(0xB8));
    Put(s, 508, Code(0xB7));
    return s;
});

// Sequence headers without any end code: each hit searches 20 MiB.
CRAFTED_CASE(MpegSequenceNoEnd, kMpegVideo, "MPEG video sequences without an end code", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, Code(0xB3));
    Put(s, 12, Code(0xB8));
    return s;
});

// MPEG-2 packs only, their stuffing bytes carrying the chain to the next
// sector: no packet, so no video object, and each walk would run to the end.
CRAFTED_CASE(VobPackChain, kVob, "VOB packs without packets across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    int at = 0;
    for (int i = 0; i < 36; ++i) {
        const int stuffing = i < 8 ? 1 : 0;
        Put(s, at, Code(0xBA) + QByteArray::fromHex("44000400040101890000"));
        s[at + 13] = char(0xF8 | stuffing);
        at += 14 + stuffing;
        if (stuffing)
            s[at - 1] = char(0xFF);
    }
    return s;
});

// Packets of a camcorder stream through the whole image (every third sector
// starts on a packet).
CRAFTED_CASE(TodPacketRun, kTod, "TOD packets across the image", [](quint64 index, quint64) {
    QByteArray s = Zeros();
    const quint64 first = index * 512;
    for (quint64 p = (first + 191) / 192 * 192; p < first + 512; p += 192) {
        const int at = int(p - first);
        if (at + 8 <= 512)
            Put(s, at + 4, QByteArray::fromHex("47400010"));
        else if (at + 4 < 512)
            s[at + 4] = 0x47;
    }
    if (index % 3 == 0)
        Put(s, 215, "SDVC");
    return s;
});

// DV frames back to back through the image.
CRAFTED_CASE(DvFrameRun, kDv, "DV frames across the image", [](quint64 index, quint64) {
    QByteArray s = Zeros();
    const quint64 first = index * 512;
    const quint64 frame = (first + 119999) / 120000 * 120000;
    if (frame + 4 <= first + 512)
        Put(s, int(frame - first), QByteArray::fromHex("1F07003F"));
    if (index % 16 != 0)
        Put(s, 0, QByteArray::fromHex("1F07003F")); // a frame start at every sector
    return s;
});

// KLV triplets whose lengths step from sector to sector.
CRAFTED_CASE(MxfTripletChain, kMxf, "MXF triplets chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("060E2B34020501010D01020101020400"));
    s[16] = char(0x83);
    s[19] = char(512 - 20);
    return s;
});

// An open Segment whose elements run to the next sector's header.
CRAFTED_CASE(MkvOpenSegment, kMkv, "Matroska open segments with elements up to the next sector", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("1A45DFA38B4282886D6174726F736B61"));
    Put(s, 16, QByteArray::fromHex("1853806701FFFFFFFFFFFFFF"));
    Put(s, 28, QByteArray::fromHex("1F43B675"));
    s[32] = char(0x40 | ((512 - 34) >> 8));
    s[33] = char((512 - 34) & 0xFF);
    return s;
});

// Ogg pages of a Theora stream, one per sector.
CRAFTED_CASE(OgmPageChain, kOgm, "Ogg Theora pages chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "OggS");
    s[26] = 2;
    s[27] = char(255);
    s[28] = char(512 - 27 - 2 - 255);
    Put(s, 29, "theora");
    return s;
});

// RealMedia chunks chained from sector to sector without an index, with
// media properties that search their whole length for dates.
CRAFTED_CASE(RmChunkChain, kRm, "RealMedia chunks across sectors without an index", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, ".RMF");
    PutBe32(s, 4, 18);
    Put(s, 18, "MDPR");
    PutBe32(s, 22, 512 - 18);
    return s;
});

// Data chunks whose packet counts claim more packets than there are.
CRAFTED_CASE(RmDataPackets, kRm, "RealMedia data chunks with packets across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, ".RMF");
    PutBe32(s, 4, 18);
    Put(s, 18, "DATA");
    PutBe32(s, 22, 1u << 30);
    PutBe32(s, 28, 1u << 20);
    PutBe16(s, 38, 512); // packets of one sector each
    return s;
});

CRAFTED_CASE(MoiHeader, kMoi, "MOI header claiming 4 GiB", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "V6");
    PutBe32(s, 2, 0xFFFFFFFF);
    return s;
});

CRAFTED_CASE(VidAppleDouble, kVid, "AppleDouble headers full of names", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("0005160700020000"));
    Put(s, 8, "Mac OS X");
    Put(s, 84, "ATTR");
    for (int at = 88; at + 8 <= 512; at += 8)
        Put(s, at, "&name=a");
    return s;
});
