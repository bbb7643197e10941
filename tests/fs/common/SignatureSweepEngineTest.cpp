// The sweep engine the FAT, exFAT and NTFS readers check their units through:
// a find is sized from the volume's own sectors only (never from what follows
// the volume on the disk), cut at the volume's end, and a find inside the chunk
// the sweep handed over is sized from that chunk without reading it again.
#include "../FsTestSupport.h"

#include "formats/ParserTable.h"
#include "fs/common/SignatureSweepEngine.h"

#include <gtest/gtest.h>

using namespace fstest;

namespace {

constexpr quint32 kSector = 512;
constexpr quint64 kFirst = 16; // the volume's device sectors [kFirst, kEnd)
constexpr quint64 kEnd = 512;

// A disk of zeros that serves reads and notes every sector read.
struct Disk
{
    QByteArray bytes = QByteArray(int(kEnd + 128) * int(kSector), '\0');
    quint64 lowest = ~quint64(0);
    quint64 highestEnd = 0; // one past the last sector read
    int reads = 0;

    void Put(quint64 sector, const QByteArray &file) { bytes.replace(int(sector * kSector), file.size(), file); }
    SectorReadFn Reader()
    {
        return [this](quint64 sector, void *buffer, quint32 count) -> int {
            ++reads;
            lowest = qMin(lowest, sector);
            highestEnd = qMax(highestEnd, sector + (count + kSector - 1) / kSector);
            const quint64 at = sector * kSector;
            if (at >= quint64(bytes.size()))
                return 0;
            const quint64 n = qMin<quint64>(count, quint64(bytes.size()) - at);
            std::memcpy(buffer, bytes.constData() + at, size_t(n));
            return int(n);
        };
    }
};

// The engine as the readers make it: every shipped type, the built-in recognisers.
struct OpenEngine
{
    SignatureSweepEngine engine{ScanList(), &ParserTable::Run, &ParserTable::HasParser, [] { return false; }};
    explicit OpenEngine(Disk &disk)
    {
        engine.Open(QStringLiteral("/memory/disk.img"), kSector, kFirst, kEnd, disk.Reader());
    }
};

bool CheckAt(SignatureSweepEngine &engine, const Disk &disk, quint64 sector, SignatureSweepEngine::Find *find)
{
    const auto *unit = reinterpret_cast<const unsigned char *>(disk.bytes.constData() + sector * kSector);
    return engine.Check(unit, sector, {}, find);
}

} // namespace

TEST(SignatureSweepEngine, FindsAreSizedFromTheVolumeOnlyAndCutAtItsEnd)
{
    const char *const media[] = {"photo_exif.jpg", "picture.png", "picture.gif", "picture.bmp", "picture_le.tif",
                                 "tune.wav", "clip.avi"};
    for (const char *name : media) {
        SCOPED_TRACE(name);
        const QByteArray file = MediaBytes(QString::fromLatin1(name));
        const quint64 sectors = (quint64(file.size()) + kSector - 1) / kSector;
        ASSERT_GT(sectors, 4u);
        ASSERT_LT(sectors, kEnd - kFirst - 8);
        // One copy wholly inside the volume, one whose end lies behind it.
        const quint64 whole = kFirst + 2;
        const quint64 cut = kEnd - sectors / 2;
        {
            Disk disk;
            disk.Put(whole, file);
            OpenEngine open(disk);
            SignatureSweepEngine::Find find;
            ASSERT_TRUE(CheckAt(open.engine, disk, whole, &find));
            EXPECT_EQ(find.Record.Size, quint64(file.size()));
            EXPECT_GE(disk.lowest, kFirst);
            EXPECT_LE(disk.highestEnd, kEnd);
        }
        {
            // Refused, or cut where the volume ends; read inside it either way.
            Disk disk;
            disk.Put(cut, file);
            OpenEngine open(disk);
            SignatureSweepEngine::Find find;
            if (CheckAt(open.engine, disk, cut, &find)) {
                EXPECT_LE(find.Record.Size, (kEnd - cut) * kSector);
            }
            EXPECT_GE(disk.lowest, kFirst);
            EXPECT_LE(disk.highestEnd, kEnd);
        }
    }
}

TEST(SignatureSweepEngine, AFindInsideTheHandedOverChunkIsNotReadAgain)
{
    const QByteArray photo = MediaBytes(QStringLiteral("photo_exif.jpg"));
    const QByteArray png = MediaBytes(QStringLiteral("picture.png"));
    Disk disk;
    disk.Put(kFirst + 8, photo);
    disk.Put(kFirst + 128, png);
    OpenEngine open(disk);
    SignatureSweepEngine &engine = open.engine;
    // The sweep's chunk: the volume's first 256 sectors.
    const size_t bytes = 256 * kSector;
    unsigned char *chunk = engine.ChunkBuffer(kFirst * kSector, bytes);
    std::memcpy(chunk, disk.bytes.constData() + kFirst * kSector, bytes);
    engine.PublishChunk(bytes);
    for (const auto &[at, size] : {std::pair{kFirst + 8, photo.size()}, std::pair{kFirst + 128, png.size()}}) {
        SignatureSweepEngine::Find find;
        ASSERT_TRUE(CheckAt(engine, disk, at, &find)) << at;
        EXPECT_EQ(find.Record.Size, quint64(size)) << at;
    }
    EXPECT_EQ(disk.reads, 0);
}
