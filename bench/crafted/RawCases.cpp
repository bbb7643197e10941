// Crafted images for the camera-RAW recognisers: the TIFF-structured ones
// (their shared directory walk and maker notes) and CRW, X3F, MRW and RAF.
#include "CraftedCase.h"

using namespace crafted;

namespace {

constexpr int kNef = 0, kNefLe = 1, kCrw = 2, kCr2 = 3, kOrf = 4, kSr2 = 5, kArw = 6, kK25 = 7, kKdc = 8,
              kKodakTiff = 9, kDcr = 10, kRaf = 11, kMrw = 12, kPef = 13, kX3f = 14, kErf = 15, kDng = 49,
              kDngBe = 50, kRw2 = 51, kMef = 52, kNrw = 53, kSrf = 57, kMos = 65;

QByteArray Zeros()
{
    return QByteArray(512, '\0');
}

// Fields of a sector in one byte order.
class Fields
{
public:
    Fields(QByteArray &s, bool be) : m_s(s), m_be(be) {}
    void U16(int at, quint16 v)
    {
        m_s[at + (m_be ? 0 : 1)] = char(v >> 8);
        m_s[at + (m_be ? 1 : 0)] = char(v & 0xFF);
    }
    void U32(int at, quint32 v) { m_be ? PutBe32(m_s, at, v) : PutLe32(m_s, at, v); }
    // A directory entry; SHORT values sit in the field's first two bytes.
    void Entry(int at, quint16 tag, quint16 type, quint32 count, quint32 value)
    {
        U16(at, tag);
        U16(at + 2, type);
        U32(at + 4, count);
        if (type == 3 && count == 1) {
            U16(at + 8, quint16(value));
            U16(at + 10, 0);
        } else {
            U32(at + 8, value);
        }
    }

private:
    QByteArray &m_s;
    const bool m_be;
};

struct TiffRaw
{
    const char *magic;  // the first 4 bytes
    const char *extra;  // 4 bytes at 8 (CR2's marker), or null
    bool be;
    const char *make, *model;
    bool dng;
};

// Layout of every sector: header, IFD0 at 16, texts from 240, the sub-
// directory list at 300 and a Nikon-style maker note at 320. Every pointer
// leads into the following sectors (their own IFD0s), so one hit's walk
// reaches as many directories as it may: the next link, three SubIFDs and
// the Exif directory each open a later sector's IFD0, the strip arrays
// claim a thousand elements and the maker note a directory of its own.
QByteArray TiffRawSector(const TiffRaw &t)
{
    QByteArray s = Zeros();
    Fields f(s, t.be);
    Put(s, 0, QByteArray(t.magic, 4));
    f.U32(4, 16);
    if (t.extra) {
        Put(s, 8, QByteArray(t.extra, 4));
        f.U32(12, 512 + 16); // CR2: its raw directory in the next sector
    }
    const QByteArray make(t.make), model(t.model);
    constexpr int kMake = 240, kModel = 264, kDate = 280, kSubs = 300, kNote = 320;
    struct E { quint16 tag, type; quint32 count, value; };
    std::vector<E> e = {
        {0x00FE, 4, 1, 0},
        {0x0100, 4, 1, 4000},
        {0x0101, 4, 1, 3000},
        {0x0103, 3, 1, 1},
        {0x010F, 2, quint32(make.size() + 1), kMake},
        {0x0110, 2, quint32(model.size() + 1), kModel},
        {0x0111, 4, 1000, 600},
        {0x0117, 4, 1000, 600},
        {0x0132, 2, 20, kDate},
        {0x014A, 4, 3, kSubs},
        {0x0201, 4, 1, 2048},
        {0x0202, 4, 1, 1000},
        {0x8606, 4, 1, 2 * 512 + 200},
        {0x8769, 4, 1, 512 + 16},
        {0x927C, 7, 64, kNote},
    };
    if (t.dng)
        e.push_back({0xC612, 1, 4, 0x00000401});
    f.U16(16, quint16(e.size()));
    for (size_t i = 0; i < e.size(); ++i)
        f.Entry(18 + 12 * int(i), e[i].tag, e[i].type, e[i].count, e[i].value);
    f.U32(18 + 12 * int(e.size()), 512 + 16); // the next sector's IFD0 comes next
    Put(s, kMake, make.left(23));
    Put(s, kModel, model.left(15));
    Put(s, kDate, "2024:05:06 07:08:09");
    for (int k = 0; k < 3; ++k)
        f.U32(kSubs + 4 * k, quint32((k + 1) * 512 + 16));
    // The maker note: "Nikon", version, its own TIFF header and a directory
    // with the quality text and a preview directory a sector on.
    Put(s, kNote, QByteArray("Nikon\0\x02\x10\0\0", 10));
    Put(s, kNote + 10, t.be ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4));
    f.U32(kNote + 14, 8);
    f.U16(kNote + 18, 2);
    f.Entry(kNote + 20, 0x0004, 2, 4, 0);
    Put(s, kNote + 28, "RAW ");
    f.Entry(kNote + 32, 0x0011, 4, 1, 512);
    return s;
}

#define TIFF_RAW_CASE(id, typeId, label, ...)                                                          \
    CRAFTED_CASE(id, typeId, label " directories, SubIFDs and maker note chained across sectors", \
                 [t = TiffRaw __VA_ARGS__](quint64, quint64) { return TiffRawSector(t); })

} // namespace

TIFF_RAW_CASE(NefChain, kNef, "NEF (big-endian)", {"MM\0*", nullptr, true, "NIKON CORPORATION", "NIKON D3", false});
TIFF_RAW_CASE(NefLeChain, kNefLe, "NEF", {"II*\0", nullptr, false, "NIKON CORPORATION", "NIKON D3", false});
TIFF_RAW_CASE(NrwChain, kNrw, "NRW", {"II*\0", nullptr, false, "NIKON CORPORATION", "COOLPIX P7000", false});
TIFF_RAW_CASE(Cr2Chain, kCr2, "CR2", {"II*\0", "CR\2\0", false, "Canon", "Canon EOS 5D", false});
TIFF_RAW_CASE(OrfChain, kOrf, "ORF", {"IIRO", nullptr, false, "OLYMPUS IMAGING CORP.", "E-M5", false});
TIFF_RAW_CASE(Sr2Chain, kSr2, "SR2", {"II*\0", nullptr, false, "SONY", "DSC-R1", false});
TIFF_RAW_CASE(ArwChain, kArw, "ARW", {"II*\0", nullptr, false, "SONY", "DSLR-A100", false});
TIFF_RAW_CASE(SrfChain, kSrf, "SRF", {"II*\0", nullptr, false, "SONY", "DSC-F828", false});
TIFF_RAW_CASE(PefChain, kPef, "PEF", {"MM\0*", nullptr, true, "PENTAX Corporation", "PENTAX K10D", false});
TIFF_RAW_CASE(DngChain, kDng, "DNG", {"II*\0", nullptr, false, "Canon", "Canon EOS 5D", true});
TIFF_RAW_CASE(DngBeChain, kDngBe, "DNG (big-endian)", {"MM\0*", nullptr, true, "Leica", "M9", true});
TIFF_RAW_CASE(K25Chain, kK25, "Kodak DC25", {"MM\0*", nullptr, true, "KODAK", "KODAK DC25", false});
TIFF_RAW_CASE(KdcChain, kKdc, "Kodak RAW", {"MM\0*", nullptr, true, "KODAK", "Kodak DC50", false});
TIFF_RAW_CASE(DcrChain, kDcr, "Kodak DCS Pro", {"MM\0*", nullptr, true, "KODAK", "DCS Pro 14N", false});
TIFF_RAW_CASE(KodakTiffChain, kKodakTiff, "Kodak TIFF", {"II*\0", nullptr, false, "KODAK", "KODAK DC290", false});
TIFF_RAW_CASE(ErfChain, kErf, "ERF", {"II*\0", nullptr, false, "EPSON", "R-D1", false});
TIFF_RAW_CASE(MefChain, kMef, "MEF", {"MM\0*", nullptr, true, "Mamiya-OP Co.,Ltd.", "ZD", false});
TIFF_RAW_CASE(MosChain, kMos, "MOS", {"MM\0*", nullptr, true, "Leaf", "Aptus 75", false});
TIFF_RAW_CASE(Rw2Chain, kRw2, "RW2", {"IIU\0", nullptr, false, "Panasonic", "DMC-G1", false});

// A CRW heap whose sensor record is nowhere: every hit searches on.
CRAFTED_CASE(CrwNoSensorRecord, kCrw, "CRW heap without its sensor record", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "II");
    PutLe32(s, 2, 26);
    Put(s, 6, "HEAPCCDR");
    return s;
});

// Heap headers whose lengths send the searches of successive hits to places
// all over the image, before and after where earlier ones began.
CRAFTED_CASE(CrwScatteredSearches, kCrw, "CRW heap headers sending the search all over the image",
             [](quint64 index, quint64 count) {
    QByteArray s = Zeros();
    Put(s, 0, "II");
    PutLe32(s, 2, quint32((index * 7919 % qMax<quint64>(count, 1)) * 512));
    Put(s, 6, "HEAPCCDR");
    return s;
});

// A sensor record in every sector and records behind it that never close.
CRAFTED_CASE(CrwEndlessRecords, kCrw, "CRW records without a closing table", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "II");
    PutLe32(s, 2, 26);
    Put(s, 6, "HEAPCCDR");
    Put(s, 26, QByteArray("\x31\x10\x22\x00\x00\x00", 6));
    for (int r = 32; r + 2 <= 512; r += 16)
        PutLe16(s, r, 0x300B); // properties tables: each steps 16 bytes on
    return s;
});

// An X3F header and no section directory anywhere.
CRAFTED_CASE(X3fNoDirectory, kX3f, "X3F header without a section directory", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "FOVb");
    return s;
});

// A directory in every sector whose entries point at image sections in the
// sectors behind, each with a JPEG carrying EXIF.
CRAFTED_CASE(X3fSections, kX3f, "X3F directories of image sections across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "FOVb");
    Put(s, 16, QByteArray("SECd\0\0\2\0", 8));
    PutLe32(s, 24, 30000); // entries claimed
    for (int k = 0; k < 20; ++k) {
        PutLe32(s, 28 + 12 * k, quint32((k + 1) * 512 + 300)); // section offset
        PutLe32(s, 32 + 12 * k, 4096);                         // section length
    }
    Put(s, 300, QByteArray("SECi\0\0\2\0", 8));
    PutLe32(s, 316, 640);
    PutLe32(s, 320, 480);
    Put(s, 328, QByteArray::fromHex("FFD8FFE1"));
    Put(s, 340, QByteArray("MM\0*", 4));
    PutBe32(s, 344, 8);
    return s;
});

// A directory in every sector whose closing word points back at the header
// of the sector before: every hit's search passes the directories of the
// files behind it.
CRAFTED_CASE(X3fDirectoriesOfOtherFiles, kX3f, "X3F directories closing the files of other sectors",
             [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "FOVb");
    Put(s, 256, QByteArray("SECd\0\0\2\0", 8));
    PutLe32(s, 264, 0);
    PutLe32(s, 268, 512 + 256);
    return s;
});

// A header block claiming 16 MiB of sub-blocks that chain from sector to
// sector, each a TIFF block the walk parses.
CRAFTED_CASE(MrwBlockChain, kMrw, "MRW TIFF blocks chained across sectors", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray("\0MRM", 4));
    PutBe32(s, 4, (16u << 20) - 8);
    Put(s, 8, QByteArray("\0PRD", 4));
    PutBe32(s, 12, 24);
    PutBe32(s, 24, 0x0F000F00); // sensor height and width
    Put(s, 40, QByteArray("\0TTW", 4));
    PutBe32(s, 44, 512 - 8); // the next block: this offset in the next sector
    Put(s, 48, QByteArray("MM\0*", 4));
    PutBe32(s, 52, 8);
    s[57] = 2;
    const quint16 tags[2] = {0x010F, 0x8769};
    for (int i = 0; i < 2; ++i) {
        const int e = 58 + 12 * i;
        s[e] = char(tags[i] >> 8);
        s[e + 1] = char(tags[i] & 0xFF);
        s[e + 3] = i == 0 ? 2 : 4;
        s[e + 7] = i == 0 ? 8 : 1;
        PutBe32(s, e + 8, i == 0 ? 100 : 512 + 8);
    }
    Put(s, 148, "MINOLTA");
    return s;
});

// A header whose JPEG carries an EXIF block with a thumbnail directory.
CRAFTED_CASE(RafExif, kRaf, "RAF header, JPEG and EXIF in every sector", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, "FUJIFILMCCD-RAW 0201FF383501");
    PutBe32(s, 84, 160);          // JPEG
    PutBe32(s, 88, 512 * 64);
    PutBe32(s, 92, 512);          // CFA header
    PutBe32(s, 96, 1024);
    PutBe32(s, 100, 4096);        // CFA
    PutBe32(s, 104, 1u << 24);
    Put(s, 160, QByteArray::fromHex("FFD8FFE1"));
    Put(s, 172, QByteArray("II*\0", 4));
    PutLe32(s, 176, 8);
    PutLe16(s, 180, 1);
    PutLe16(s, 182, 0x010F);
    PutLe16(s, 184, 2);
    PutLe32(s, 186, 9);
    PutLe32(s, 190, 60);
    PutLe32(s, 194, 512);         // IFD1 in the next sector
    Put(s, 232, "FUJIFILM");
    return s;
});
