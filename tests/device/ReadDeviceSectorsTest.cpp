/*
 * Checks that sectors are read by number into a caller's buffer, looking at the returned count,
 * the bytes delivered and the bytes left alone. Some tests write a patterned image to a temporary
 * directory and read it back by path. Others install a FakeSectorSource through
 * ScopedSectorSource, which answers the same calls until the scope ends. Three globals steer the
 * reads: g_SectorSize turns sector numbers into offsets, g_OpticalMedia selects raw optical
 * sectors, and g_AbortRequested stops optical reads. The fixture resets them around each test, so
 * a test may change them freely.
 */
#include "device/ChunkReader.h"
#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Byte i of a test image is a function of i, so any misplaced byte shows.
QByteArray Pattern(int size, int seed = 0)
{
    QByteArray b(size, '\0');
    // Since 512 * 7 is a multiple of 256, i * 7 alone would make all sectors alike. Adding i / 512
    // raises each byte of sector n by n, so sectors differ until the pattern repeats after 256 of
    // them.
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 512 + seed) & 0xFF);
    return b;
}

class ReadDeviceSectorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        g_OpticalMedia = false;
        g_AbortRequested = false;
        g_SectorSize = 512;
    }
    // Runs even when an ASSERT ends a test early, so a changed sector size or optical flag cannot
    // leak into the next test of the process.
    void TearDown() override
    {
        g_OpticalMedia = false;
        g_AbortRequested = false;
        g_SectorSize = 512;
    }
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        // The file is closed, and its buffered bytes flushed, when f goes out of scope on return,
        // so the caller can read the image at once.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // Each test gets its own fixture object and so its own directory, which is deleted with its
    // images when the fixture is destroyed.
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReadDeviceSectorsTest, ReadsStartAcrossAndPastTheEnd)
{
    const QByteArray image = Pattern(10 * 512 + 100);
    const QString path = Write(QStringLiteral("disk.img"), image);
    QByteArray buf(2048, char(0x55));

    EXPECT_EQ(ReadDeviceSectors(path, 0, buf.data(), 512), 512);
    EXPECT_EQ(buf.left(512), image.left(512));

    EXPECT_EQ(ReadDeviceSectors(path, 3, buf.data(), 1024), 1024);
    EXPECT_EQ(buf.left(1024), image.mid(3 * 512, 1024));

    buf.fill(char(0x55));
    // Sector 9 starts at byte 4608 of 5220, which leaves 612 bytes for a request of 2048.
    EXPECT_EQ(ReadDeviceSectors(path, 9, buf.data(), 2048), 612) << "short count at the end";
    EXPECT_EQ(buf.left(612), image.mid(9 * 512));
    EXPECT_EQ(buf.mid(612), QByteArray(2048 - 612, char(0x55))) << "nothing written after the data";

    EXPECT_EQ(ReadDeviceSectors(path, 11, buf.data(), 512), 0) << "past the end";
    // Multiplying this sector number by 512 does not fit in 64 bits; a wrapped offset must not
    // turn into a read of other data.
    EXPECT_EQ(ReadDeviceSectors(path, ~0ull, buf.data(), 512), 0) << "offset beyond 64 bits";
    EXPECT_EQ(ReadDeviceSectors(path, 0, buf.data(), 0), 0);

    g_SectorSize = 4096;
    EXPECT_EQ(ReadDeviceSectors(path, 1, buf.data(), 16), 16);
    EXPECT_EQ(buf.left(16), image.mid(4096, 16)) << "sector numbers follow g_SectorSize";
}

TEST_F(ReadDeviceSectorsTest, UnopenablePathGivesMinusOneAndLeavesTheBuffer)
{
    QByteArray buf(512, char(0x3C));
    // A missing file, an empty path and a directory each give -1, which sets them apart from the 0
    // returned past the end of an image.
    for (const QString &path : {dir.filePath(QStringLiteral("missing.img")), QString(), dir.path()}) {
        EXPECT_EQ(ReadDeviceSectors(path, 0, buf.data(), 512), -1) << path.toStdString();
        EXPECT_EQ(buf, QByteArray(512, char(0x3C)));
    }
}

TEST_F(ReadDeviceSectorsTest, Utf16PathStopsAtZeroOrAfter128Units)
{
    const QByteArray image = Pattern(4096);
    const QString path = Write(QStringLiteral("u.img"), image);
    // The extra unit stays zero and ends the path.
    std::vector<ushort> units(path.size() + 1, 0);
    for (int i = 0; i < path.size(); ++i)
        units[size_t(i)] = path.at(i).unicode();
    QByteArray buf(512, '\0');
    EXPECT_EQ(ReadDeviceSectorsUtf16(units.data(), 2, buf.data(), 512), 512);
    EXPECT_EQ(buf, image.mid(1024, 512));

    // A path field of exactly 128 units has no terminator: nothing after it is read.
    QString name = QString(128 - dir.path().size() - 1, QLatin1Char('n'));
    // The name's length leaves room for the directory and one slash, so the full path has exactly
    // 128 units.
    const QString longPath = Write(name, image);
    ASSERT_EQ(longPath.size(), 128);
    std::vector<ushort> field(130, 0);
    for (int i = 0; i < 128; ++i)
        field[size_t(i)] = longPath.at(i).unicode();
    // With X and Y in place the field holds no zero at all. A reader that went past 128 units
    // would look for a different name and fail to open it.
    field[128] = 'X';
    field[129] = 'Y';
    EXPECT_EQ(ReadDeviceSectorsUtf16(field.data(), 0, buf.data(), 512), 512);
    EXPECT_EQ(ReadDeviceSectorsUtf16(nullptr, 0, buf.data(), 512), -1);
}

TEST_F(ReadDeviceSectorsTest, FileReplacedAtTheSamePathIsReadAfresh)
{
    const QString path = Write(QStringLiteral("r.img"), Pattern(1024, 1));
    QByteArray buf(512, '\0');
    ASSERT_EQ(ReadDeviceSectors(path, 0, buf.data(), 512), 512);
    ASSERT_TRUE(QFile::remove(path));
    // Another seed changes every byte, so data kept from the first file cannot pass for the
    // second.
    const QByteArray second = Pattern(1024, 2);
    Write(QStringLiteral("r.img"), second);
    ASSERT_EQ(ReadDeviceSectors(path, 0, buf.data(), 512), 512);
    EXPECT_EQ(buf, second.left(512));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(ReadDeviceSectors(path, 0, buf.data(), 512), -1) << "a removed file is not read through an old descriptor";
}

TEST_F(ReadDeviceSectorsTest, ThreadsReadTheSamePathConcurrently)
{
    const QByteArray image = Pattern(256 * 512);
    const QString path = Write(QStringLiteral("t.img"), image);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while threads run; what is captured
        // by reference outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            QByteArray buf(4096, '\0');
            for (int i = 0; i < 300; ++i) {
                // The start is at most sector 247, so eight sectors end at 255, the image's last,
                // and no read comes up short.
                const quint64 sector = quint64((i * 13 + t * 31) % 248);
                if (ReadDeviceSectors(path, sector, buf.data(), 4096) != 4096
                    || buf != image.mid(int(sector) * 512, 4096))
                    ++wrong;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Raw optical sectors: 16 header bytes, 2048 data bytes, 288 trailer bytes.
TEST_F(ReadDeviceSectorsTest, OpticalMediaDeliverTheDataBytesOfRawSectors)
{
    QByteArray raw;
    for (int s = 0; s < 20; ++s)
        raw += QByteArray(16, 'H') + Pattern(2048, s) + QByteArray(288, 'T');
    const QString path = Write(QStringLiteral("cd.raw"), raw);
    g_OpticalMedia = true;

    QByteArray buf(4096, '\0');
    // 4096 bytes take the data of raw sectors 16 and 17. The result is the size of one raw sector,
    // 16 + 2048 + 288 = 2352, so it does not tell how many bytes were delivered.
    EXPECT_EQ(ReadDeviceSectors(path, 16, buf.data(), 4096), 2352) << "count of the last raw read";
    EXPECT_EQ(buf.left(2048), Pattern(2048, 16));
    EXPECT_EQ(buf.mid(2048), Pattern(2048, 17));
    EXPECT_EQ(g_SectorSize.load(), 512u) << "a read changes no global";

    QByteArray part(3000, char(0x77));
    // 2100 bytes are all of sector 2's data and the first 52 bytes of sector 3's; the rest of the
    // buffer must keep its filler.
    EXPECT_EQ(ReadDeviceSectors(path, 2, part.data(), 2100), 2352);
    EXPECT_EQ(part.left(2048), Pattern(2048, 2));
    EXPECT_EQ(part.mid(2048, 52), Pattern(2048, 3).left(52));
    EXPECT_EQ(part.mid(2100), QByteArray(900, char(0x77)));

    // The last raw sector lies past the end: its part is zeros and the count is 0.
    QByteArray tail(4096, char(0x77));
    // The image holds sectors 0 to 19, so the second half would come from sector 20. The 0
    // returned does not mean that nothing was delivered: sector 19 is in the buffer.
    EXPECT_EQ(ReadDeviceSectors(path, 19, tail.data(), 4096), 0);
    EXPECT_EQ(tail.left(2048), Pattern(2048, 19));
    EXPECT_EQ(tail.mid(2048), QByteArray(2048, '\0'));

    // An unopenable path gives zeros and -1.
    QByteArray none(2048, char(0x77));
    // Unlike the plain read, which leaves the buffer alone on this failure, the optical read
    // clears it.
    EXPECT_EQ(ReadDeviceSectors(dir.filePath(QStringLiteral("no.raw")), 0, none.data(), 2048), -1);
    EXPECT_EQ(none, QByteArray(2048, '\0'));
}

TEST_F(ReadDeviceSectorsTest, OpticalReadsStopOnAbort)
{
    auto fake = std::make_shared<FakeSectorSource>();
    QByteArray raw;
    for (int s = 0; s < 4; ++s)
        raw += QByteArray(16, 'H') + Pattern(2048, s) + QByteArray(288, 'T');
    fake->SetImage(QStringLiteral("/dev/sr0"), raw);
    ScopedSectorSource scope(fake);
    g_OpticalMedia = true;
    g_AbortRequested = true;

    QByteArray buf(4096, char(0x11));
    g_SectorSize = 512;
    EXPECT_EQ(ReadDeviceSectors(QStringLiteral("/dev/sr0"), 0, buf.data(), 4096), 0);
    EXPECT_EQ(fake->ReadCount(), 0) << "nothing read once a stop is requested";
    EXPECT_EQ(buf, QByteArray(4096, char(0x11)));
    EXPECT_EQ(g_SectorSize.load(), 512u);
    // With the stop request withdrawn, the next 0 can only come from the zero length.
    g_AbortRequested = false;
    EXPECT_EQ(ReadDeviceSectors(QStringLiteral("/dev/sr0"), 0, buf.data(), 0), 0);
    EXPECT_EQ(fake->ReadCount(), 0);
}

TEST_F(ReadDeviceSectorsTest, FakeSourceServesUnreadableSectors)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QByteArray image = Pattern(64 * 512);
    fake->SetImage(QStringLiteral("mem"), image);
    // Bytes 5120 to 5631 fail, which is sector 10 exactly. The read of sectors 8 to 15 touches it
    // and fails whole, while 9 and 11 read alone succeed.
    fake->AddUnreadable(QStringLiteral("mem"), 10 * 512, 512);
    ScopedSectorSource scope(fake);

    QByteArray buf(8 * 512, char(0x42));
    EXPECT_EQ(ReadDeviceSectors(QStringLiteral("mem"), 8, buf.data(), 8 * 512), -1)
        << "a chunk touching a bad sector fails";
    EXPECT_EQ(ReadDeviceSectors(QStringLiteral("mem"), 9, buf.data(), 512), 512);
    EXPECT_EQ(buf.left(512), image.mid(9 * 512, 512));
    EXPECT_EQ(ReadDeviceSectors(QStringLiteral("mem"), 10, buf.data(), 512), -1);
    EXPECT_EQ(ReadDeviceSectors(QStringLiteral("mem"), 11, buf.data(), 512), 512);
    EXPECT_EQ(ReadDeviceSectors(QStringLiteral("other"), 0, buf.data(), 512), -1);
}

TEST_F(ReadDeviceSectorsTest, WithoutAnInstalledBackendNothingCanBeOpened)
{
    const QString path = Write(QStringLiteral("plain.img"), Pattern(4 * 512));
    QByteArray buf(512, char(0x42));
    {
        // The file exists and is readable, so the -1 shows that even plain files are reached only
        // through the installed source.
        ScopedSectorSource none(nullptr);
        EXPECT_EQ(ReadDeviceSectors(path, 0, buf.data(), 512), -1);
        EXPECT_EQ(buf, QByteArray(512, char(0x42))) << "the buffer is left alone";
    }
    EXPECT_EQ(ReadDeviceSectors(path, 0, buf.data(), 512), 512) << "the program's backend is back";
}

// A chunk of a device read through a page cache, one sector of it bad: the
// sectors beside it in its page are read again past the cache and come back;
// sector numbers count g_SectorSize bytes there too. On optical media, whose
// raw sectors are read only through the cache, there is no way past it.
TEST_F(ReadDeviceSectorsTest, AChunkReadThroughAPageCacheLosesOnlyItsBadSector)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/page-cached-card");
    const QByteArray image = Pattern(64 * 512);
    fake->SetImage(path, image);
    fake->SetPageCache(path, true);
    fake->AddUnreadable(path, 10 * 512, 512);
    ScopedSectorSource scope(fake);

    QByteArray buf(32 * 512, char(0x42));
    const ChunkReader::Result r = ChunkReader(path, 512).Read(0, 32, reinterpret_cast<unsigned char *>(buf.data()));
    // Sectors counts the bad one too: all 32 are accounted for, with sector 10 left as zeros and
    // reported in Unreadable.
    EXPECT_EQ(r.Sectors, 32u);
    EXPECT_EQ(r.Unreadable, 1u);
    EXPECT_FALSE(r.SourceLost);
    QByteArray want = image.left(32 * 512);
    want.replace(10 * 512, 512, QByteArray(512, '\0'));
    EXPECT_EQ(buf, want);

    const RobustReader::ReadFn pastCache = DeviceSectorsPastCache(path, 512);
    ASSERT_TRUE(pastCache);
    // Set after pastCache was made, yet it takes effect. The offset 4 * 512 is divided by the 512
    // given at creation into sector 4, which then lies at byte 4 * 1024.
    g_SectorSize = 1024;
    EXPECT_EQ(pastCache(4 * 512, buf.data(), 512), 512);
    EXPECT_EQ(buf.left(512), image.mid(4 * 1024, 512));
    g_OpticalMedia = true;
    // An empty function is how the caller learns that there is no way past the cache; a source
    // without a page cache gives the same answer below.
    EXPECT_FALSE(DeviceSectorsPastCache(path, 512));
    g_OpticalMedia = false;
    fake->SetPageCache(path, false);
    EXPECT_FALSE(DeviceSectorsPastCache(path, 512));
}
