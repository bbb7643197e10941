// LZNT1: vectors from files that ntfs-3g compressed (their compression units
// as the image holds them, against the files' content), and the limits of
// malformed data.

#include "NtfsTestSupport.h"

#include "fs/ntfs/Lznt1.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsRecordReader.h"
#include "fs/ntfs/NtfsStream.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

using namespace ntfstest;

namespace {

// Feeds LZNT1 streams to Lznt1::Decompress through Expand, then checks the result flag, the byte
// count and the output. One test takes its streams from fixture images, reading the stored
// clusters of partly stored compression units and comparing the result with the original files.
// The others assemble streams by hand: Byte makes flag and token bytes, Compressed puts a chunk
// header before them, and Header also makes stored chunks and the end mark. The tests share no
// state, as each Expand call has its own buffer.
struct Expanded
{
    bool ok = false;
    size_t produced = 0;
    QByteArray out;
};

Expanded Expand(const QByteArray &source, size_t capacity = 65536)
{
    Expanded e;
    // Zero-filled, so output bytes the decompressor leaves untouched compare as zeros.
    e.out = QByteArray(qsizetype(capacity), '\0');
    e.ok = Lznt1::Decompress(reinterpret_cast<const unsigned char *>(source.constData()), size_t(source.size()),
                             reinterpret_cast<unsigned char *>(e.out.data()), capacity, &e.produced);
    return e;
}

QByteArray Header(unsigned value)
{
    // Low byte first, as chunk headers are little-endian: 0xB008 becomes 08 B0.
    return QByteArray(1, char(value & 0xFF)) + char(value >> 8);
}

QByteArray Byte(int value)
{
    // Built by count because a zero byte in a string literal would end it and append nothing.
    return QByteArray(1, char(value));
}

// A compressed chunk header for `data` bytes of tokens.
QByteArray Compressed(const QByteArray &tokens)
{
    // The low 12 bits hold the token byte count less one, so tokens must be 1 to 4096 bytes long:
    // 9 bytes give 0xB008.
    return Header(0xB000 | unsigned(tokens.size() - 1)) + tokens;
}

TEST(Lznt1, UnitsOfFilesNtfs3gCompressedExpandToTheirContent)
{
    NTFS_REQUIRE_FUSE_IMAGES();
    int units = 0;
    for (const char *imageName : {"ntfs_fuse.img", "ntfs_c512.img"}) {
        const QString image = fixturePath(QString::fromLatin1(imageName));
        const QString base = QFileInfo(image).completeBaseName();
        const auto volumeSectors = quint64(QFileInfo(image).size()) / 512;
        NtfsVolume volume(NtfsVolume::GateReader(image, 512), 512, 0, volumeSectors);
        std::vector<unsigned char> boot(512);
        volume.Read(0, boot.data(), 512);
        volume.SetGeometry(*NtfsBootSector::Parse(boot.data(), boot.size(), 512));
        const std::optional<NtfsMft> mft = NtfsMft::Load(volume);
        ASSERT_TRUE(mft);
        NtfsRecordReader records(volume, *mft);
        // A compression unit is 16 clusters, so its byte size follows the image's cluster size.
        const quint64 unitBytes = 16ull * volume.ClusterBytes();
        const FixtureManifest manifest = readFixtureManifest(base + ".tsv");
        for (const auto &row : manifest.rows) {
            if (!row.value("attrs").contains("compressed") || row.value("deleted") == "yes")
                continue;
            SCOPED_TRACE(row.value("path").toStdString());
            // The originals lie in one flat folder: "/a/b.txt" is looked up as "a_b.txt".
            QFile original(fixturePath(base + ".originals/" + row.value("path").mid(1).replace('/', '_')));
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            const QByteArray content = original.readAll();
            const quint64 n = row.value("record").toULongLong();
            const NtfsRecord record = records.Read(n);
            const NtfsGatheredAttribute data = records.Gather(record, n, NtfsAttr::Data, QString());
            if (!data.First.NonResident)
                continue; // small enough to stay in its record
            ASSERT_TRUE(data.First.IsCompressed());
            const NtfsStream stream(volume, data.Runs);
            for (quint64 u = 0; u * unitBytes < quint64(content.size()); ++u) {
                quint64 stored = 0;
                // Counts the unit's clusters that a non-sparse run backs; a negative index means
                // no run covers that cluster.
                for (quint64 v = u * 16; v < u * 16 + 16; ++v) {
                    const int i = NtfsRunList::FindRun(data.Runs, v);
                    stored += i >= 0 && !data.Runs[size_t(i)].IsSparse();
                }
                if (stored == 0 || stored == 16)
                    continue; // a hole or a unit kept as it was
                // The compressed data fills the unit's first clusters: 5 stored clusters of 4096
                // bytes make an input of 20480 bytes.
                QByteArray input(qsizetype(stored * volume.ClusterBytes()), '\0');
                stream.Read(u * unitBytes, input.data(), quint32(input.size()));
                const Expanded e = Expand(input, size_t(unitBytes));
                EXPECT_TRUE(e.ok);
                QByteArray expected = content.mid(qsizetype(u * unitBytes), qsizetype(unitBytes));
                // The last unit is padded to full size: for 70000 bytes of content in 65536-byte
                // units, unit 1 holds 4464 bytes and then 61072 zeros.
                expected.append(QByteArray(qsizetype(unitBytes) - expected.size(), '\0'));
                EXPECT_EQ(e.out, expected) << "unit " << u;
                ++units;
            }
        }
    }
    // Without this the test would pass even if the filters above skipped all the units.
    EXPECT_GT(units, 5);
}

TEST(Lznt1, LiteralsAndOverlappingBackReferences)
{
    // "abc" then a back-reference at position 3 (4:12 split): displacement 3,
    // length 9 -> "abcabcabcabc".
    const unsigned word = ((3 - 1) << 12) | (9 - 3);
    // The word is 0x2006, stored as 06 20. Flag byte 0x08 has bit 3 set, so the fourth token is
    // the back-reference after three literals.
    const QByteArray tokens = Byte(0x08) + "abc" + Byte(int(word & 0xFF)) + Byte(int(word >> 8));
    const Expanded e = Expand(Compressed(tokens));
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.produced, 12u);
    EXPECT_EQ(e.out.left(12), QByteArray("abcabcabcabc"));
    EXPECT_EQ(e.out.mid(12, 4096 - 12), QByteArray(4096 - 12, '\0')); // the chunk's rest stays zero
}

TEST(Lznt1, SplitWidensWithThePosition)
{
    // 17 literals, then at position 17 the word 0x0802 (5:11): displacement 2, length 5.
    QByteArray tokens;
    QByteArray literals = "ABCDEFGHIJKLMNOPQ";
    // A flag byte covers eight tokens, so 16 literals take two groups with flags of zero.
    tokens += Byte(0x00) + literals.left(8) + Byte(0x00) + literals.mid(8, 8);
    // Bit 1 of the flags marks the token after "Q". Read with the 4:12 split, the same word would
    // mean displacement 1 and length 2053, so the output shows which split was used.
    tokens += Byte(0x02) + literals.mid(16, 1) + Byte(0x02) + Byte(0x08);
    const Expanded e = Expand(Compressed(tokens));
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.out.left(22), literals + "PQPQP");
}

TEST(Lznt1, StoredChunksAndTheEnd)
{
    const QByteArray stored(4096, 'x');
    // Header 0x3FFF has the compression bit clear and a length field of 4095, meaning 4096 raw
    // bytes.
    Expanded e = Expand(Header(0x3000 | 0x0FFF) + stored + Header(0));
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.produced, 4096u);
    EXPECT_EQ(e.out.left(4096), stored);
    // The source ends exactly after a chunk: clean.
    e = Expand(Header(0x3000 | 0x0FFF) + stored);
    EXPECT_TRUE(e.ok);
}

TEST(Lznt1, MalformedDataFailsAndKeepsWhatCameBefore)
{
    const QByteArray good = Compressed(Byte(0x00) + "12345678");
    struct Case
    {
        const char *what;
        QByteArray source;
        size_t capacity;
        // Bytes expected to be counted before the failure, those of a partly decoded chunk
        // included.
        size_t produced;
    };
    // A zero word means displacement 1 and length 3, which has nothing to copy from at position 0.
    const unsigned backAtStart = 0x0000;
    const unsigned tooFarBack = ((5 - 1) << 12) | 0; // displacement 5 at position 2
    // The last case needs output space: the second chunk would start at 4096, leaving 100 bytes,
    // and the count stays at the 8 bytes really decoded. The chunk running past the source claims
    // 101 token bytes but has 9, and none of them may be decoded.
    const Case cases[] = {
        {"stored chunk of another size", Header(0x3000 | 0x0FFE) + QByteArray(4095, 'y'), 65536, 0},
        {"back-reference at the first byte", Compressed(Byte(0x01) + Byte(backAtStart) + Byte(0) + "xyz"), 65536,
         0},
        {"back-reference before the chunk",
         Compressed(Byte(0x04) + "ab" + Byte(tooFarBack & 0xFF) + Byte(tooFarBack >> 8)), 65536, 2},
        {"token past the chunk's end", Compressed(Byte(0x00) + "abcdefgh" + Byte(0x02) + "a" + Byte(0x01)), 65536,
         9},
        {"chunk running past the source", Header(0xB000 | 100) + Byte(0x00) + "abcdefgh", 65536, 0},
        {"last chunk under 6 bytes", good + Header(0xB000 | 1) + Byte(0x00) + "a", 65536, 8},
        {"no room for the next chunk", good + good, 4096 + 100, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Expanded e = Expand(c.source, c.capacity);
        EXPECT_FALSE(e.ok);
        EXPECT_EQ(e.produced, c.produced);
    }
}

TEST(Lznt1, AZeroHeaderEndsTheDataCleanly)
{
    // The bytes after the zero header must be ignored, and an empty result still counts as
    // success.
    const Expanded e = Expand(Header(0) + QByteArray(100, '\x55'));
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.produced, 0u);
}

} // namespace
