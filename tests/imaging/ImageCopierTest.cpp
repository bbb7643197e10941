#include "ImagingTestKit.h"

#include "device/ReadDeviceSectors.h"
#include "imaging/CopySpan.h"
#include "imaging/ImageCopier.h"
#include "imaging/ImageFileWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>

using namespace imagingtest;

namespace {

const QString kDisk = QStringLiteral("/dev/fake-disk");
// Sectors of 512 bytes in one aligned block read of the copier.
constexpr quint64 kBlock = ImageCopier::BlockBytes / 512;

class ImageCopierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake = std::make_shared<FakeSectorSource>();
        scoped = std::make_unique<ScopedSectorSource>(fake);
        source.MediaKind = MediaKindCode::BlockStorage;
        source.SetDisplayName(QStringLiteral("CARD"));
        source.SetDevicePath(kDisk);
        source.SectorSize = 512;
        source.FsClass = FsClassCode::Fat;
        image = dir.filePath(QStringLiteral("card.dmg"));
    }

    ImagingRequest Request(quint64 start, quint64 end) const
    {
        ImagingRequest r;
        r.Source = source;
        r.ImagePath = image;
        r.StartSector = start;
        r.EndSector = end;
        return r;
    }

    ImageCopier::Result Copy(const ImagingRequest &r, ImageFileWriter *writer = nullptr)
    {
        ImageCopier copier(abort);
        ImageFileWriter plain;
        return copier.Run(r, writer ? *writer : plain);
    }

    std::shared_ptr<FakeSectorSource> fake;
    std::unique_ptr<ScopedSectorSource> scoped;
    QTemporaryDir dir;
    VOLUMEINFO source;
    QString image;
    std::atomic<bool> abort{false};
};

} // namespace

TEST_F(ImageCopierTest, UnreadableSectorsBecomeZerosAndAreListedTheRestIsAnExactCopy)
{
    const quint64 count = 2 * kBlock + kBlock / 2; // three blocks, the last one short
    const QByteArray disk = StampedSectors(count);
    fake->SetImage(kDisk, disk);
    const QList<quint64> bad = {5, 6, kBlock - 1, kBlock, count - 1};
    for (quint64 s : bad)
        fake->AddUnreadable(kDisk, s * 512, 512);
    // The process-wide sector size is not the copy's.
    g_SectorSize = 2352;
    const ImageCopier::Result r = Copy(Request(0, count));
    g_SectorSize = 512;

    ASSERT_EQ(r.Status, ImageCopier::Outcome::Complete);
    EXPECT_EQ(r.SectorsWritten, count);
    EXPECT_EQ(r.BadSectors, bad);
    EXPECT_EQ(r.BadSectorCount, quint64(bad.size()));
    const QByteArray file = ReadWhole(image);
    ASSERT_EQ(file.size(), qsizetype(count * 512 + 516));
    QByteArray expected = disk;
    for (quint64 s : bad)
        expected.replace(qsizetype(s * 512), 512, QByteArray(512, '\0'));
    EXPECT_TRUE(file.left(expected.size()) == expected);

    IMAGETRAILER t;
    ASSERT_TRUE(IMAGETRAILER::Decode(file.right(516), &t));
    EXPECT_TRUE(t.HasOurSignature());
    EXPECT_EQ(t.ByteOrderFlag, 1);
    EXPECT_EQ(t.UnitCount, count);
    EXPECT_EQ(t.ImageType, quint32(MediaKindCode::ImageFixedDisk));
    EXPECT_EQ(t.FsClassCode, 2);
    EXPECT_EQ(t.DeviceName, QStringLiteral("CARD"));
    EXPECT_EQ(t.SourceSectorSize, 512u);
}

// A block that fails is read again from the sector after the one that failed
// (the read told how far it came), in one request: its other sectors are
// not asked one by one, and the bad one not twice.
TEST_F(ImageCopierTest, ReadsWholeAlignedBlocksAndOnlyTheRestOfAFailedBlockAgain)
{
    const quint64 count = 3 * kBlock;
    fake->SetImage(kDisk, StampedSectors(count + 100));
    const quint64 unreadable = kBlock + 808;
    fake->AddUnreadable(kDisk, unreadable * 512, 512);
    // Starting at 100: a first short block up to the first block boundary, then aligned blocks.
    const ImageCopier::Result r = Copy(Request(100, 100 + count));
    ASSERT_EQ(r.Status, ImageCopier::Outcome::Complete);
    EXPECT_EQ(r.BadSectors, QList<quint64>{unreadable});
    // 4 block reads, and the rest of the failed block after its bad sector.
    EXPECT_EQ(fake->ReadCount(), 4 + 1);
    const QByteArray file = ReadWhole(image);
    EXPECT_TRUE(file.left(512) == StampedSectors(101).right(512)); // sector 100 first
}

// A disk of 4096-byte sectors copied in the image's 512-byte sectors, read
// through its page cache or straight from its medium: a bad sector of the
// disk is eight of the image's, each zero, listed and counted. Before, the
// stretch of eight was counted as one sector.
TEST_F(ImageCopierTest, ABadSectorOfALargerSectorDiskCountsEachOfTheImagesSectors)
{
    for (const bool straight : {false, true}) {
        SCOPED_TRACE(straight ? "straight from the medium" : "through the page cache");
        QFile::remove(image);
        const quint64 count = kBlock + 64;
        const QByteArray disk = StampedSectors(count);
        fake->SetImage(kDisk, disk);
        fake->SetUncachedUnit(kDisk, 4096);
        fake->SetPageCache(kDisk, !straight);
        fake->SetStraightFromMedium(kDisk, straight);
        fake->AddUnreadable(kDisk, 16 * 512, 4096);
        const ImageCopier::Result r = Copy(Request(0, count));
        ASSERT_EQ(r.Status, ImageCopier::Outcome::Complete);
        QList<quint64> bad;
        for (quint64 s = 16; s < 24; ++s)
            bad.append(s);
        EXPECT_EQ(r.BadSectors, bad);
        EXPECT_EQ(r.BadSectorCount, 8u);
        QByteArray expected = disk;
        expected.replace(16 * 512, 4096, QByteArray(4096, '\0'));
        EXPECT_TRUE(ReadWhole(image).left(expected.size()) == expected);
        RobustReader::ForgetSources();
    }
}

// A disk read through a page cache, which fails the whole 4 KiB page around
// a bad sector: the sectors beside it are read again past the cache and
// copied; only the bad ones are zeros and listed.
TEST_F(ImageCopierTest, ThroughAPageCacheOnlyTheBadSectorsAreLost)
{
    const quint64 count = kBlock + 64;
    const QByteArray disk = StampedSectors(count);
    fake->SetImage(kDisk, disk);
    fake->SetPageCache(kDisk, true);
    const QList<quint64> bad = {10, kBlock + 3};
    for (quint64 s : bad)
        fake->AddUnreadable(kDisk, s * 512, 512);
    const ImageCopier::Result r = Copy(Request(0, count));
    ASSERT_EQ(r.Status, ImageCopier::Outcome::Complete);
    EXPECT_EQ(r.BadSectors, bad);
    QByteArray expected = disk;
    for (quint64 s : bad)
        expected.replace(qsizetype(s * 512), 512, QByteArray(512, '\0'));
    EXPECT_TRUE(ReadWhole(image).left(expected.size()) == expected);
}

TEST_F(ImageCopierTest, ShortReadsAtTheEndOfTheDeviceCountAsFailures)
{
    fake->SetImage(kDisk, StampedSectors(10).left(10 * 512 - 100)); // the last sector is cut short
    const ImageCopier::Result r = Copy(Request(0, 12));
    ASSERT_EQ(r.Status, ImageCopier::Outcome::Complete);
    EXPECT_EQ(r.BadSectors, (QList<quint64>{9, 10, 11}));
    EXPECT_EQ(ReadWhole(image).size(), 12 * 512 + 516);
}

TEST_F(ImageCopierTest, SectorNumbersBeyondThirtyTwoBitsReachTheRightOffsets)
{
    // A source that answers any offset with the stamp of its sector.
    class Stamped : public SectorSource
    {
    public:
        qint64 ReadAt(const QString &, quint64 offset, void *buffer, size_t count) override
        {
            auto *out = static_cast<unsigned char *>(buffer);
            for (size_t i = 0; i < count; i += 512) {
                const quint64 s = (offset + i) / 512;
                std::memcpy(out + i, &s, sizeof s);
            }
            return qint64(count);
        }
    };
    ScopedSectorSource stamped(std::make_shared<Stamped>());
    const quint64 first = (quint64(1) << 32) + 5;
    const ImageCopier::Result r = Copy(Request(first, first + 3));
    ASSERT_EQ(r.Status, ImageCopier::Outcome::Complete);
    const QByteArray file = ReadWhole(image);
    for (quint64 k = 0; k < 3; ++k) {
        quint64 s = 0;
        std::memcpy(&s, file.constData() + k * 512, sizeof s);
        EXPECT_EQ(s, first + k);
    }
}

TEST_F(ImageCopierTest, AStopKeepsAValidTrailerForTheBlocksCopied)
{
    fake->SetImage(kDisk, StampedSectors(5 * kBlock));
    ImageCopier copier(abort);
    int reports = 0;
    copier.SetProgress([&](const ImageCopier::Progress &p) {
        if (p.SectorsDone > 0 && ++reports == 2)
            abort = true;
    });
    ImageFileWriter writer;
    const ImageCopier::Result r = copier.Run(Request(0, 5 * kBlock), writer);
    ASSERT_EQ(r.Status, ImageCopier::Outcome::Aborted);
    EXPECT_EQ(r.SectorsWritten, 2u * kBlock);
    const QByteArray file = ReadWhole(image);
    ASSERT_EQ(file.size(), qsizetype(2 * kBlock * 512 + 516));
    IMAGETRAILER t;
    ASSERT_TRUE(IMAGETRAILER::Decode(file.right(516), &t));
    EXPECT_EQ(t.UnitCount, 2u * kBlock);
}

// Stop pressed while the bad sectors of a block are read one by one: that
// block is not kept, so its bad sectors are not counted or listed either
// (the message after the stop tells the unreadable sectors stored as zeros,
// and none of them is in the image).
TEST_F(ImageCopierTest, AStopInsideAFailedBlockCountsNoneOfItsBadSectors)
{
    // Requests a stop at its third failed read, while the copier tries the
    // bad sectors of the second block.
    class StopsAtThirdFailure : public FakeSectorSource
    {
    public:
        explicit StopsAtThirdFailure(std::atomic<bool> &stop) : m_stop(stop) {}
        qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
        {
            return Count(FakeSectorSource::ReadAt(path, offset, buffer, count), count);
        }
        qint64 ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                               quint64 *readWell) override
        {
            return Count(FakeSectorSource::ReadUpToFailure(path, offset, buffer, count, readWell), count);
        }
        qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override
        {
            return Count(FakeSectorSource::ReadUncached(path, offset, buffer, count), count);
        }

    private:
        qint64 Count(qint64 n, size_t asked)
        {
            if (n != qint64(asked) && ++m_failures == 3)
                m_stop = true;
            return n;
        }
        std::atomic<bool> &m_stop;
        int m_failures = 0;
    };
    auto stopping = std::make_shared<StopsAtThirdFailure>(abort);
    ScopedSectorSource scopedStopping(stopping);
    stopping->SetImage(kDisk, StampedSectors(3 * kBlock));
    stopping->AddUnreadable(kDisk, (kBlock + 5) * 512, 40 * 512);

    const ImageCopier::Result r = Copy(Request(0, 3 * kBlock));
    ASSERT_EQ(r.Status, ImageCopier::Outcome::Aborted);
    ASSERT_TRUE(abort.load());
    EXPECT_EQ(r.SectorsWritten, kBlock);
    EXPECT_EQ(r.BadSectorCount, 0u);
    EXPECT_TRUE(r.BadSectors.isEmpty());
    const QByteArray file = ReadWhole(image);
    ASSERT_EQ(file.size(), qsizetype(kBlock * 512 + 516));
    IMAGETRAILER t;
    ASSERT_TRUE(IMAGETRAILER::Decode(file.right(516), &t));
    EXPECT_EQ(t.UnitCount, kBlock);
}

// A disk that stops answering from sector N on while its node stays: the
// unreadable sectors are tried one by one until a long stretch of them has
// failed; then the copy ends as failed, and the sectors before the stretch
// (a lone bad one among them) are kept as an image.
TEST_F(ImageCopierTest, ADiskThatStopsAnsweringEndsTheCopyAsFailed)
{
    const quint64 limit = ImageCopier::UnreadableStretchBytes / 512;
    const quint64 count = limit + 4 * kBlock;
    const quint64 dying = kBlock + 100; // inside the second block
    const QByteArray disk = StampedSectors(count);
    fake->SetImage(kDisk, disk);
    fake->AddUnreadable(kDisk, 7 * 512, 512);
    fake->AddUnreadable(kDisk, dying * 512, (count - dying) * 512);
    const ImageCopier::Result r = Copy(Request(0, count));
    ASSERT_EQ(r.Status, ImageCopier::Outcome::SourceUnreadable);
    EXPECT_TRUE(r.HasImage());
    EXPECT_EQ(r.FailedAtSector, dying);
    EXPECT_EQ(r.SectorsWritten, dying);
    EXPECT_EQ(r.BadSectorCount, 1u);
    EXPECT_EQ(r.BadSectors, QList<quint64>{7});
    const QByteArray file = ReadWhole(image);
    ASSERT_EQ(file.size(), qsizetype(dying * 512 + 516));
    QByteArray expected = disk.left(qsizetype(dying * 512));
    expected.replace(7 * 512, 512, QByteArray(512, '\0'));
    EXPECT_TRUE(file.left(expected.size()) == expected);
    IMAGETRAILER t;
    ASSERT_TRUE(IMAGETRAILER::Decode(file.right(516), &t));
    EXPECT_EQ(t.UnitCount, dying);

    // Stretches one sector short of the limit, a readable sector between
    // them, never end the copy (the first sector reads: a disk none of whose
    // reads ever went well, at its start and over a spread of it, is lost).
    QFile::remove(image);
    fake->RemoveImage(kDisk);
    fake->SetImage(kDisk, StampedSectors(2 * limit + 1));
    fake->AddUnreadable(kDisk, 512, (limit - 1) * 512);
    fake->AddUnreadable(kDisk, (limit + 1) * 512, (limit - 1) * 512);
    const ImageCopier::Result spotted = Copy(Request(0, 2 * limit));
    EXPECT_EQ(spotted.Status, ImageCopier::Outcome::Complete);
    EXPECT_EQ(spotted.BadSectorCount, 2 * (limit - 1));
}

// A card pulled during the copy (its path no longer opens) ends the copy at
// once, also in the middle of a sector-by-sector pass; what was written before
// stays an image, and a card gone before the first block leaves no file.
TEST_F(ImageCopierTest, ASourceThatGoesAwayEndsTheCopyAsFailed)
{
    const quint64 count = 6 * kBlock;
    struct Case
    {
        const char *what;
        int blocksBefore;   // whole blocks copied before the card goes
        bool badSectorsFirst;
        quint64 failedAt;
    };
    const Case cases[] = {
        {"between blocks", 2, false, 2 * kBlock},
        {"inside a failed block", 2, true, 2 * kBlock + 10},
        {"before anything was copied", 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(image);
        fake->RemoveImage(kDisk);
        fake->SetImage(kDisk, StampedSectors(count));
        if (c.badSectorsFirst)
            fake->AddUnreadable(kDisk, (2 * kBlock + 3) * 512, 512);
        ImageCopier copier(abort);
        int reports = 0;
        copier.SetProgress([&](const ImageCopier::Progress &) {
            if (reports++ == c.blocksBefore && !c.badSectorsFirst)
                fake->RemoveImage(kDisk);
        });
        // The card goes while its sector 10 of the third block is read alone.
        class Pulling : public SectorSource
        {
        public:
            Pulling(std::shared_ptr<FakeSectorSource> inner, quint64 at, bool armed)
                : m_inner(std::move(inner)), m_at(at), m_armed(armed) {}
            qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t length) override
            {
                if (m_armed && length == 512 && offset == m_at * 512)
                    m_inner->RemoveImage(path);
                return m_inner->ReadAt(path, offset, buffer, length);
            }

        private:
            std::shared_ptr<FakeSectorSource> m_inner;
            quint64 m_at;
            bool m_armed;
        };
        ScopedSectorSource pulling(std::make_shared<Pulling>(fake, 2 * kBlock + 10, c.badSectorsFirst));
        ImageFileWriter writer;
        const ImageCopier::Result r = copier.Run(Request(0, count), writer);
        EXPECT_EQ(r.Status, ImageCopier::Outcome::SourceLost);
        EXPECT_EQ(r.FailedAtSector, c.failedAt);
        EXPECT_EQ(r.SectorsWritten, quint64(c.blocksBefore) * kBlock);
        EXPECT_EQ(r.HasImage(), c.blocksBefore > 0);
        if (c.blocksBefore > 0) {
            const QByteArray file = ReadWhole(image);
            ASSERT_EQ(file.size(), qsizetype(c.blocksBefore * kBlock * 512 + 516));
            IMAGETRAILER t;
            ASSERT_TRUE(IMAGETRAILER::Decode(file.right(516), &t));
            EXPECT_EQ(t.UnitCount, r.SectorsWritten);
        } else {
            EXPECT_FALSE(QFile::exists(image));
        }
    }
}

TEST_F(ImageCopierTest, AFullDestinationIsAFailureAndLeavesNoFile)
{
    fake->SetImage(kDisk, StampedSectors(3 * kBlock));
    for (quint64 limit : {quint64(kBlock) * 512 + 7, quint64(3) * kBlock * 512 + 100}) {
        SCOPED_TRACE(limit); // a full disk during the data, then during the trailer
        FullDiskWriter writer(limit);
        const ImageCopier::Result r = Copy(Request(0, 3 * kBlock), &writer);
        EXPECT_EQ(r.Status, ImageCopier::Outcome::NoSpace);
        EXPECT_FALSE(r.HasImage());
        EXPECT_FALSE(QFile::exists(image));
    }
}

TEST_F(ImageCopierTest, AnExistingFileIsReplacedOnlyWhenTheUserAgreed)
{
    fake->SetImage(kDisk, StampedSectors(4));
    QFile old(image);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    ImagingRequest r = Request(0, 4);
    EXPECT_EQ(Copy(r).Status, ImageCopier::Outcome::Exists);
    EXPECT_EQ(ReadWhole(image), QByteArray("keep me"));
    r.ReplaceExisting = true;
    EXPECT_EQ(Copy(r).Status, ImageCopier::Outcome::Complete);
    EXPECT_EQ(ReadWhole(image).size(), 4 * 512 + 516);

    // A folder that cannot be written to: creation fails, nothing is made.
    r.ImagePath = dir.filePath(QStringLiteral("no/such/folder/x.dmg"));
    EXPECT_EQ(Copy(r).Status, ImageCopier::Outcome::CreateFailed);
}

// A replaced file stays whole while the copy runs and whenever the copy
// fails; only a finished copy takes its name, and no other file is left.
TEST_F(ImageCopierTest, AReplacedFileStaysWholeUntilTheCopyIsFinished)
{
    const QByteArray disk = StampedSectors(3 * kBlock);
    fake->SetImage(kDisk, disk);
    const auto writeOld = [this] {
        QFile old(image);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("keep me");
    };
    const auto filesInFolder = [this] {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    };
    ImagingRequest r = Request(0, 3 * kBlock);
    r.ReplaceExisting = true;

    // A full destination part way: the old file as it was, nothing beside it.
    writeOld();
    FullDiskWriter full(kBlock * 512 + 7);
    EXPECT_EQ(Copy(r, &full).Status, ImageCopier::Outcome::NoSpace);
    EXPECT_EQ(ReadWhole(image), QByteArray("keep me"));
    EXPECT_EQ(filesInFolder(), QStringList({QStringLiteral("card.dmg")}));

    // A source gone before the first block: the same.
    fake->RemoveImage(kDisk);
    EXPECT_EQ(Copy(r).Status, ImageCopier::Outcome::SourceLost);
    EXPECT_EQ(ReadWhole(image), QByteArray("keep me"));
    EXPECT_EQ(filesInFolder(), QStringList({QStringLiteral("card.dmg")}));

    // A copy that ends well: the old file is whole until then.
    fake->SetImage(kDisk, disk);
    ImageCopier copier(abort);
    QList<QByteArray> seen;
    copier.SetProgress([&](const ImageCopier::Progress &) { seen << ReadWhole(image); });
    ImageFileWriter writer;
    const ImageCopier::Result done = copier.Run(r, writer);
    ASSERT_EQ(done.Status, ImageCopier::Outcome::Complete);
    ASSERT_FALSE(seen.isEmpty());
    for (const QByteArray &during : seen)
        EXPECT_EQ(during, QByteArray("keep me"));
    const QByteArray file = ReadWhole(image);
    ASSERT_EQ(file.size(), qsizetype(3 * kBlock * 512 + 516));
    EXPECT_TRUE(file.left(disk.size()) == disk);
    EXPECT_EQ(filesInFolder(), QStringList({QStringLiteral("card.dmg")}));
}

// An image is a copy of a whole disk: only its owner may read it, whether
// the file is new or replaces one that everybody could read.
TEST_F(ImageCopierTest, ImagesAreReadableByTheirOwnerOnly)
{
    fake->SetImage(kDisk, StampedSectors(4));
    const mode_t oldMask = ::umask(0);
    ImagingRequest r = Request(0, 4);
    const ImageCopier::Result made = Copy(r);
    QFile old(image + QStringLiteral(".old"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("readable by all");
    old.close();
    ::chmod(QFile::encodeName(old.fileName()).constData(), 0666);
    r.ImagePath = old.fileName();
    r.ReplaceExisting = true;
    const ImageCopier::Result replaced = Copy(r);
    ::umask(oldMask);
    ASSERT_EQ(made.Status, ImageCopier::Outcome::Complete);
    ASSERT_EQ(replaced.Status, ImageCopier::Outcome::Complete);
    for (const QString &path : {image, old.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        EXPECT_EQ(ReadWhole(path).size(), 4 * 512 + 516);
    }
}

TEST_F(ImageCopierTest, AnEmptyRangeGivesATrailerOnly)
{
    fake->SetImage(kDisk, StampedSectors(4));
    for (quint64 end : {quint64(2), quint64(1)}) {
        QFile::remove(image);
        const ImageCopier::Result r = Copy(Request(2, end));
        ASSERT_EQ(r.Status, ImageCopier::Outcome::Complete);
        EXPECT_EQ(r.SectorsWritten, 0u);
        EXPECT_EQ(ReadWhole(image).size(), 516);
    }
}

TEST_F(ImageCopierTest, OpticalDiscsCopyTheDataOfRawSectors)
{
    source.MediaKind = MediaKindCode::Optical;
    QByteArray raw(3 * 2352, '\0');
    for (int s = 0; s < 3; ++s)
        std::memset(raw.data() + s * 2352 + 16, 'a' + s, 2048);
    fake->SetImage(kDisk, raw);
    fake->AddUnreadable(kDisk, 2352 + 100, 1); // the second raw sector
    const ImageCopier::Result r = Copy(Request(0, 3));
    ASSERT_EQ(r.Status, ImageCopier::Outcome::Complete);
    EXPECT_EQ(r.BadSectors, QList<quint64>{1});
    const QByteArray file = ReadWhole(image);
    ASSERT_EQ(file.size(), 3 * 2048 + 516);
    EXPECT_EQ(file.left(2048), QByteArray(2048, 'a'));
    EXPECT_EQ(file.mid(2048, 2048), QByteArray(2048, '\0'));
    EXPECT_EQ(file.mid(4096, 2048), QByteArray(2048, 'c'));
    IMAGETRAILER t;
    ASSERT_TRUE(IMAGETRAILER::Decode(file.right(516), &t));
    EXPECT_EQ(t.UnitCount, 12u);
    EXPECT_EQ(t.ImageType, quint32(MediaKindCode::ImageOpticalDisc));
    EXPECT_EQ(t.SourceSectorSize, 512u);
}

// A disk of 4096-byte sectors with one partition at sector 256 (1 MiB) of
// 300 sectors, imaged as the partition walk lists it (through the disk's node,
// counted in the disk's sectors) and as a partition node lists it (from its
// own start): both images hold exactly the partition's bytes, and the trailer
// says 4096-byte sectors and counts the 512-byte units.
TEST_F(ImageCopierTest, APartitionOfA4KDiskIsCopiedWhole)
{
    const quint64 start4k = 256, count4k = 300;
    const QByteArray disk = StampedSectors((start4k + count4k + 64) * 8);
    const QByteArray partition = disk.mid(qsizetype(start4k * 4096), qsizetype(count4k * 4096));
    fake->SetImage(kDisk, disk);
    fake->SetImage(QStringLiteral("/dev/fake-disk1"), partition);
    VOLUMEINFO throughDisk = source;
    throughDisk.ParentNumber = 1;
    throughDisk.SectorSize = 4096;
    throughDisk.StartSector = start4k;
    throughDisk.SectorCount = count4k;
    VOLUMEINFO throughNode = throughDisk;
    throughNode.SetDevicePath(QStringLiteral("/dev/fake-disk1"));
    throughNode.StartSector = 0;
    for (const VOLUMEINFO &volume : {throughDisk, throughNode}) {
        SCOPED_TRACE(volume.DevicePath.toStdString());
        const CopySpan span = CopySpan::Of(volume);
        EXPECT_EQ(span.End - span.Start, count4k * 8);
        source = volume;
        QFile::remove(image);
        const ImageCopier::Result r = Copy(Request(span.Start, span.End));
        ASSERT_EQ(r.Status, ImageCopier::Outcome::Complete);
        const QByteArray file = ReadWhole(image);
        ASSERT_EQ(file.size(), partition.size() + 516);
        EXPECT_TRUE(file.left(partition.size()) == partition);
        IMAGETRAILER t;
        ASSERT_TRUE(IMAGETRAILER::Decode(file.right(516), &t));
        EXPECT_EQ(t.UnitCount, count4k * 8);
        EXPECT_EQ(t.SourceSectorSize, 4096u);
    }
    // A whole disk counts its bytes whatever its sector size.
    VOLUMEINFO whole = source;
    whole.ParentNumber = 0;
    whole.SizeBytes = quint64(disk.size());
    EXPECT_EQ(CopySpan::Of(whole).End, quint64(disk.size()) / 512);
    // Values no disk has saturate instead of wrapping to a small span.
    throughDisk.StartSector = ~quint64(0) / 8;
    EXPECT_GE(CopySpan::Of(throughDisk).Start, ~quint64(0) / 4096);
}
