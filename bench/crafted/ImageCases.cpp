// Crafted images for the still-image and document recognisers: TGA, PGM,
// JPEG 2000, PSD, InDesign, PICT, RPS, EPS, DjVu, IFF ILBM, Paint Shop Pro
// and AJP.
#include "CraftedCase.h"

using namespace crafted;

namespace {

constexpr int kRps = 26, kPsd = 54, kIndd = 55, kJp2 = 56, kPsp = 66, kPct = 69, kAjp = 75, kDjvu = 79, kIff = 82,
              kPgm = 84, kTga = 88, kEpsText = 109, kEpsPreview = 108;

QByteArray Zeros()
{
    return QByteArray(512, '\0');
}

QByteArray Filled(char c)
{
    return QByteArray(512, c);
}

void PutBe16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

QByteArray EpsHead(const char *version = "EPSF-3.0")
{
    QByteArray s = Filled(' ');
    Put(s, 0, QByteArray("%!PS-Adobe-3.0 ") + version + "\n");
    return s;
}

} // namespace

CRAFTED_CASE(TgaLargest, kTga, "TGA header claiming 4096 x 4096 x 32", [](quint64, quint64) {
    QByteArray s = Zeros();
    s[2] = 2;
    PutLe16(s, 12, 4096);
    PutLe16(s, 14, 4096);
    s[16] = 32;
    return s;
});

CRAFTED_CASE(PgmLargest, kPgm, "PGM header claiming 999999999 x 999999999 x 2", [](quint64, quint64) {
    QByteArray s = Filled('7');
    Put(s, 0, "P5\n# comment\n999999999 999999999\n65535\n");
    return s;
});

// Boxes whose lengths step to the next sector, where the chain goes on.
CRAFTED_CASE(Jp2BoxChain, kJp2, "JPEG 2000 boxes chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("0000000C6A5020200D0A870A"));
    PutBe32(s, 12, 500);
    Put(s, 16, "xml ");
    return s;
});

// A code stream whose tile parts step to the next sector's signature box.
CRAFTED_CASE(Jp2TilePartChain, kJp2, "JPEG 2000 tile parts chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("0000000C6A5020200D0A870A"));
    PutBe32(s, 12, 0);
    Put(s, 16, "jp2c");
    Put(s, 20, QByteArray::fromHex("FF4FFF90000A0000"));
    PutBe32(s, 28, 490); // 22 + 490: the next sector
    return s;
});

// The last tile part open to the end marker, which never comes.
CRAFTED_CASE(Jp2OpenTilePart, kJp2, "JPEG 2000 last tile part without an end marker", [](quint64, quint64) {
    QByteArray s = Filled('\x11');
    Put(s, 0, QByteArray::fromHex("0000000C6A5020200D0A870A000000006A703263FF4FFF90000A000000000000"));
    return s;
});

// Run-length rows whose count tables overlap the headers of every later hit.
CRAFTED_CASE(PsdRowTable, kPsd, "PSD run-length row table over the rest of the range", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "8BPS");
    PutBe16(s, 4, 1);
    PutBe16(s, 12, 3);
    PutBe32(s, 14, 30000);
    PutBe32(s, 18, 30000);
    PutBe16(s, 22, 8);
    PutBe32(s, 30, 12);
    Put(s, 34, "8BIM");
    PutBe32(s, 46, 0); // no layers
    PutBe16(s, 50, 1); // run-length rows
    for (int at = 52; at + 2 <= 512; at += 2)
        PutBe16(s, at, 2);
    return s;
});

CRAFTED_CASE(InddPagesFarOut, kIndd, "InDesign master page counting far-out pages", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("0606EDF5D81D46E5BD31EFE7FE74B71D") + "DOCUMENT");
    PutLe32(s, 264, 1);
    PutLe32(s, 280, 3);
    return s;
});

CRAFTED_CASE(PctLongData, kPct, "PICT QuickTime data length of 4 GiB", [](quint64, quint64) {
    QByteArray s = Zeros();
    PutBe32(s, 64, 0xFFFFFFFF);
    Put(s, 139, "Vjpeg");
    return s;
});

CRAFTED_CASE(RpsLongForm, kRps, "RPS form length of 4 GiB", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "FORM");
    PutBe32(s, 4, 0xFFFFFFF0);
    Put(s, 8, "RPS2");
    return s;
});

// An EPSF-3.0 file whose setup section never ends.
CRAFTED_CASE(EpsOpenSetup, kEpsText, "EPS setup section without an end", [](quint64, quint64) {
    QByteArray s = EpsHead();
    Put(s, 100, "\n%%BeginSetup\nBegin_NonPrinting\n_BeginGradient\n<\n");
    return s;
});

// Counted data blocks that step over the next sector's start.
CRAFTED_CASE(EpsDataChain, kEpsText, "EPS data blocks chained across sectors", [](quint64, quint64) {
    QByteArray s = EpsHead();
    Put(s, 100, "\n%%BeginData: 480 Binary Bytes\n");
    return s;
});

// Embedded documents opened in every sector and never closed.
CRAFTED_CASE(EpsOpenDocuments, kEpsText, "EPS embedded documents without an end", [](quint64, quint64) {
    QByteArray s = EpsHead();
    Put(s, 100, "\n%%BeginDocument: placed.eps\n%%EOF\n%%BeginDocument: inner.eps\n");
    return s;
});

// "%%EOF" everywhere, never at a line's start.
CRAFTED_CASE(EpsQuotedEnds, kEpsText, "EPS with (%%EOF) texts and no end line", [](quint64, quint64) {
    QByteArray s = EpsHead();
    for (int at = 40; at + 7 <= 512; at += 8)
        Put(s, at, "(%%EOF)");
    return s;
});

CRAFTED_CASE(EpsOldNoShowpage, kEpsText, "EPSF-1.2 without showpage or end", [](quint64, quint64) {
    return EpsHead("EPSF-1.2");
});

CRAFTED_CASE(EpsPreviewFar, kEpsPreview, "EPS preview header with sections 4 GiB out", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("C5D0D3C6"));
    PutLe32(s, 4, 0xFFFFFF00);
    PutLe32(s, 8, 0xFF);
    PutLe32(s, 20, 30);
    PutLe32(s, 24, 0xFFFFFFFF);
    return s;
});

CRAFTED_CASE(DjvuFarComponent, kDjvu, "DjVu directory pointing 4 GiB out", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "AT&TFORM");
    PutBe32(s, 8, 0xFFFFFFF0);
    Put(s, 12, "DJVMDIRM");
    s[24] = char(0x81);
    PutBe32(s, 31, 0xFFFFFF00);
    return s;
});

// Colour maps whose lengths carry the chunk chain from sector to sector.
CRAFTED_CASE(IffChunkChain, kIff, "IFF chunks chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "FORM");
    PutBe32(s, 4, 0x7FFFFFF0);
    Put(s, 8, "ILBMBMHD");
    PutBe32(s, 16, 20);
    Put(s, 40, "CMAP");
    PutBe32(s, 44, 504); // 40 + 8 + 504: the next sector's 40
    return s;
});

// Blocks whose lengths carry the chain from sector to sector.
CRAFTED_CASE(PspBlockChain, kPsp, "Paint Shop Pro blocks chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "Paint Shop Pro Image File\n\x1a");
    PutLe16(s, 32, 7);
    Put(s, 36, QByteArray("~BK\0", 4));
    PutLe32(s, 42, 502); // 36 + 10 + 502: the next sector's 36
    return s;
});

// Keyword records wherever a record of any hit can start.
CRAFTED_CASE(AjpKeywords, kAjp, "AJP keyword records at every record place", [](quint64, quint64) {
    QByteArray s = Zeros();
    for (int at = 8; at + 8 <= 512; at += 8)
        Put(s, at, "Width");
    Put(s, 0, "A J P 1 ");
    return s;
});
