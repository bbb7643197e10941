// Crafted images for the movie recognisers: QuickTime and ISO media atoms,
// AVI, DivX and SVI chunks, SVI containers, ASF objects.
#include "CraftedCase.h"

using namespace crafted;

namespace {

constexpr int kM4a = 28, kWma = 31, kAvi = 32, kMp4 = 34, kMov = 37, kMovMoovFirst = 38, kDivx = 70, kF4v = 81,
              kMqv = 83, kSvi = 86, kSviContainer = 87, kM4r = 94;

QByteArray Zeros()
{
    return QByteArray(512, '\0');
}

// An atom header of the given size and type at `at`.
void PutAtom(QByteArray &s, int at, quint32 size, const char *type)
{
    PutBe32(s, at, size);
    Put(s, at + 4, QByteArray(type, 4));
}

// A sector of an "ftyp" atom of `brand` (`ftypBytes` long), then a "free"
// atom that ends where the next sector begins: every walk runs through every
// later sector's atoms.
QByteArray AtomChainSector(const char *brand, int ftypBytes = 24)
{
    QByteArray s = Zeros();
    PutAtom(s, 0, quint32(ftypBytes), "ftyp");
    Put(s, 8, QByteArray(brand, 4));
    Put(s, 16, QByteArray(brand, 4));
    PutAtom(s, ftypBytes, quint32(512 - ftypBytes), "free");
    return s;
}

// RIFF header of `form`, then a chunk at `chunkAt` whose length leads to the
// same place of the next sector.
QByteArray ChunkChainSector(const char *form, int chunkAt, const char *chunk = "LIST")
{
    QByteArray s = Zeros();
    Put(s, 0, "RIFF");
    PutLe32(s, 4, 0x7FFFFFF0);
    Put(s, 8, QByteArray(form, 4));
    Put(s, chunkAt, QByteArray(chunk, 4));
    PutLe32(s, chunkAt + 4, 512 - 8);
    return s;
}

} // namespace

CRAFTED_CASE(MovAtomChain, kMov, "QuickTime atoms chained across sectors",
             [](quint64, quint64) { return AtomChainSector("qt  ", 20); });

// A movie atom claiming nearly 1 GiB without a camera block: the search for
// one runs to the end of the range from every hit.
CRAFTED_CASE(MovHugeMovieAtom, kMov, "QuickTime movie atom claiming 1 GiB", [](quint64, quint64) {
    QByteArray s = Zeros();
    PutAtom(s, 0, 20, "ftyp");
    Put(s, 8, "qt  ");
    PutAtom(s, 20, 0x3FFFFF00, "moov");
    PutAtom(s, 28, 108, "mvhd");
    PutBe32(s, 28 + 20, 600);
    PutBe32(s, 28 + 24, 6000);
    return s;
});

// Movie atoms first, each with user data whose children step by 8 bytes.
CRAFTED_CASE(MovUserDataChain, kMovMoovFirst, "QuickTime user data of many small children", [](quint64, quint64) {
    QByteArray s = Zeros();
    PutAtom(s, 0, 512, "moov");
    PutAtom(s, 8, 504, "udta");
    for (int at = 16; at + 8 <= 512; at += 8)
        PutAtom(s, at, 8, "XXXX");
    return s;
});

CRAFTED_CASE(Mp4AtomChain, kMp4, "MPEG-4 atoms chained across sectors",
             [](quint64, quint64) { return AtomChainSector("isom"); });

CRAFTED_CASE(M4aAtomChain, kM4a, "MPEG-4 audio atoms chained across sectors",
             [](quint64, quint64) { return AtomChainSector("M4A "); });

CRAFTED_CASE(F4vAtomChain, kF4v, "Flash video atoms chained across sectors", [](quint64, quint64) {
    QByteArray s = AtomChainSector("f4v ");
    Put(s, 8, "f4v ");
    return s;
});

CRAFTED_CASE(MqvAtomChain, kMqv, "MQV atoms chained across sectors", [](quint64, quint64) {
    QByteArray s = AtomChainSector("mqt ");
    PutAtom(s, 24, 512 - 24, "prfl");
    return s;
});

// The ringtone walk begins 248 bytes in (behind a 52-byte "ftyp" atom).
CRAFTED_CASE(M4rAtomChain, kM4r, "M4R atoms chained across sectors", [](quint64, quint64) {
    QByteArray s = AtomChainSector("M4A ", 52);
    PutAtom(s, 248, 512, "free");
    return s;
});

CRAFTED_CASE(AviChunkChain, kAvi, "AVI chunks chained across sectors",
             [](quint64, quint64) { return ChunkChainSector("AVI ", 12); });

CRAFTED_CASE(DivxChunkChain, kDivx, "DivX chunks chained across sectors", [](quint64, quint64) {
    QByteArray s = ChunkChainSector("AVI ", 12);
    Put(s, 112, "DIVX");
    return s;
});

CRAFTED_CASE(SviChunkChain, kSvi, "SVI chunks chained across sectors",
             [](quint64, quint64) { return ChunkChainSector("AVI ", 148, "JUNK"); });

// FF filler behind the fixed header: the walk steps 64 bytes at a time.
CRAFTED_CASE(SviFiller, kSvi, "SVI header then FF filler", [](quint64, quint64) {
    QByteArray s(512, '\xFF');
    Put(s, 0, "RIFF");
    PutLe32(s, 4, 0x7FFFFFF0);
    Put(s, 8, "AVI ");
    return s;
});

// A container whose entry offsets point back at each other.
CRAFTED_CASE(SviContainerCycle, kSviContainer, "SVI container entries in a cycle", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray("II\x8A\x00", 4));
    PutLe32(s, 4, 16);     // the entry table
    PutLe16(s, 16, 5000);  // entries: a limit far behind the table
    PutLe32(s, 24, 16);    // the table's next offset: itself
    PutLe32(s, 174, 200);  // where "Sound Vision" would be
    PutLe32(s, 198, 0);
    return s;
});

// An ASF header that claims far more than there is, with objects of the
// smallest size all the way.
CRAFTED_CASE(AsfSmallObjects, kWma, "ASF header of many 24-byte objects", [](quint64, quint64) {
    QByteArray s = Zeros();
    Put(s, 0, QByteArray::fromHex("3026B2758E66CF11A6D900AA0062CE6C"));
    PutLe32(s, 16, 0x7FFFFFF0);
    for (int at = 30; at + 24 <= 512; at += 24) {
        Put(s, at, QByteArray(16, '\x42'));
        PutLe32(s, at + 16, 24);
    }
    return s;
});
