// Copies of finds for previews, from the fixture images: sector-run finds of
// the raw media image, and finds of FAT, exFAT and NTFS volumes read back
// through the reader of their scan. A copy holds the find's bytes; a picture
// copy decodes to the same pixels as the original file.

#include "PreviewTestSupport.h"

#include "../fs/FsTestSupport.h"
#include "../fs/exfat/ExFatImageWriter.h"
#include "SplitMovieCard.h"

#include "preview/PhotoTypes.h"
#include "scan/FoundFileSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include <chrono>
#include <future>

using namespace previewtest;

namespace {

// A file that cannot be opened reads as empty, so a comparison with the expected bytes fails
// instead of crashing.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(FindExtractor, SectorRunFindsOfTheRawImageAreCopiedWhole)
{
    const QString image = fixturePath(QStringLiteral("raw_media.img"));
    EngineFixture engine;
    engine.SetRawSource(image);
    int copied = 0;
    for (const FixturePlacement &p : fixturePlacements(QStringLiteral("raw_media.tsv"))) {
        SCOPED_TRACE(p.source.toStdString());
        // The second argument grows with the finds checked: 100 for the first, 101 for the next.
        const tagNTDIR record = RunRecord(p, 100 + copied);
        // The limit is the find's own size, so the cap cannot shorten the copy and the bytes can
        // be compared whole.
        const FindExtractor::Copy copy = engine.Engine->Extractor().ExtractFind(record, record.Size);
        ASSERT_FALSE(copy.IsNull());
        EXPECT_EQ(copy.DisplayName, record.Name);
        EXPECT_TRUE(copy.Path.startsWith(engine.Engine->Folder().Path() + QLatin1Char('/')));
        EXPECT_EQ(ReadFile(copy.Path), fstest::MediaBytes(p.source));
        engine.Engine->Folder().Remove(copy.Path);
        ++copied;
    }
    // Without this floor, an empty or unread manifest would pass with nothing compared.
    EXPECT_GE(copied, 15);
}

TEST(FindExtractor, CopiesAreCappedAndStopWithTheScan)
{
    const QString image = fixturePath(QStringLiteral("raw_media.img"));
    EngineFixture engine;
    engine.SetRawSource(image);
    tagNTDIR big;
    big.Flags = EntryFlags::File;
    big.Id = 9;
    // Sector 0 and the size of the image file make one find that spans the whole image.
    big.Location = 0;
    big.Size = quint64(QFileInfo(image).size());
    big.Name = QStringLiteral("whole.jpg");
    const FindExtractor::Copy copy = engine.Engine->Extractor().ExtractFind(big, PhotoTypes::MediaCopyLimit(big.Name));
    ASSERT_FALSE(copy.IsNull());
    // An image shorter than OtherLimit comes back whole, a longer one is cut at that limit; qMin
    // covers both, so the fixture may grow.
    EXPECT_EQ(QFileInfo(copy.Path).size(), qMin<qint64>(qint64(big.Size), PhotoTypes::OtherLimit));
    // A raised stop flag: nothing is left behind.
    engine.Stop = true;
    // The same find was copied a moment ago, so the null result comes from the flag and not from
    // the record.
    EXPECT_TRUE(engine.Engine->Extractor().ExtractFind(big, qint64(big.Size)).IsNull());
}

TEST(FindExtractor, PicturesOfSectorRunFindsShowTheOriginalPixels)
{
    EngineFixture engine;
    engine.SetRawSource(fixturePath(QStringLiteral("raw_media.img")));
    int shown = 0;
    for (const FixturePlacement &p : fixturePlacements(QStringLiteral("raw_media.tsv"))) {
        if (!PhotoTypes::IsPhotoFileName(p.source))
            continue;
        SCOPED_TRACE(p.source.toStdString());
        // The original is decoded first: if this machine cannot read the format, the test fails
        // here and not in the comparison with the engine's picture.
        const QImage want = QImage::fromData(fstest::MediaBytes(p.source));
        ASSERT_FALSE(want.isNull());
        PreviewEngine::PictureRequest request;
        const QImage got = engine.Engine->LoadFindPicture(RunRecord(p, 7), request);
        EXPECT_TRUE(SamePixels(got, want));
        ++shown;
    }
    EXPECT_GE(shown, 7); // three JPEGs, two PNGs, GIF, BMP and two TIFFs
    EXPECT_TRUE(QDir(engine.Engine->Folder().Path()).isEmpty()) << "copies are removed after loading";
}

TEST(FindExtractor, EmbeddedPreviewOfASectorRunFind)
{
    // A find whose second preview lies 70,000 bytes in: the copy starts there.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.img"));
    const QByteArray jpeg = fstest::MediaBytes(QStringLiteral("photo_plain.jpg"));
    // Ten sectors of 512 bytes (5,120), then 70,000 bytes of filler, put the JPEG at byte 75,120
    // of the device. Another 4,096 bytes of filler follow it.
    QByteArray device(512 * 10 + 70000 + jpeg.size() + 4096, '\x5a');
    device.replace(512 * 10 + 70000, jpeg.size(), jpeg);
    {
        // The block closes the file, which flushes it, before the engine opens the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(device);
    }
    EngineFixture engine;
    engine.SetRawSource(path);
    tagNTDIR record;
    record.Flags = EntryFlags::File;
    record.Id = 4711;
    // Sector 10 is byte 5,120, and the preview offset counts from the start of the find: 5,120 +
    // 70,000 = 75,120, where the JPEG was put. The size ends the find with the JPEG's last byte.
    record.Location = 10;
    record.Size = 70000 + quint64(jpeg.size());
    record.Preview2Offset = 70000;
    record.Preview2Length = quint32(jpeg.size());
    record.Name = QStringLiteral("IMG_0001.NEF");
    const FindExtractor::Copy copy = engine.Engine->Extractor().ExtractPicture(record, FindExtractor::Road::Selection);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_TRUE(copy.EmbeddedPreview);
    // Only the start is compared, so a copy that runs on past the preview passes too.
    EXPECT_EQ(ReadFile(copy.Path).left(jpeg.size()), jpeg);
    EXPECT_TRUE(SamePixels(engine.Engine->Converter().LoadPicture(copy.Path), QImage::fromData(jpeg)));
}

// One fixture volume with the manifest of what was put on it. The files number is a lower bound: a
// row with 3 passes when three or more files were compared.
struct VolumeCase
{
    const char *image;
    FsClassCode fileSystem;
    quint32 sectorBytes;
    const char *manifest;
    int files; // files of the manifest a scan gives back
};

// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream &operator<<(std::ostream &os, const VolumeCase &c)
{
    return os << c.image;
}

// Carries no state; it only ties the parameter type to the TEST_P below.
class VolumeFindCopies : public ::testing::TestWithParam<VolumeCase>
{
};

TEST_P(VolumeFindCopies, EqualTheFilesAndShowTheirPictures)
{
    const VolumeCase c = GetParam();
    // Declared before the engine, so it is destroyed after it: the engine's source comes from this
    // scan.
    ScannedVolume scan(fixturePath(QString::fromLatin1(c.image)), c.fileSystem, c.sectorBytes);
    ASSERT_TRUE(scan.Run());
    EngineFixture engine;
    engine.Engine->SetSource(scan.Source());
    int checked = 0;
    for (const FixtureVolumeEntry &want : fixtureVolumeEntries(QString::fromLatin1(c.manifest))) {
        // Entries left out here do not count towards c.files.
        if (want.isFolder || want.deleted || want.source == QLatin1String("notes.txt"))
            continue;
        SCOPED_TRACE(want.path.toStdString());
        // Takes the part after the last slash: "a/b/c.jpg" is looked up as "c.jpg". Files of the
        // same name in two folders would therefore share one lookup.
        const std::optional<tagNTDIR> record = scan.ByName(want.path.section(QLatin1Char('/'), -1));
        ASSERT_TRUE(record.has_value());
        const FindExtractor::Copy copy = engine.Engine->Extractor().ExtractFind(*record, qint64(record->Size));
        ASSERT_FALSE(copy.IsNull());
        EXPECT_EQ(ReadFile(copy.Path), fstest::MediaBytes(want.source));
        engine.Engine->Folder().Remove(copy.Path);
        if (PhotoTypes::IsPhotoFileName(want.path)) {
            PreviewEngine::PictureRequest request;
            EXPECT_TRUE(SamePixels(engine.Engine->LoadFindPicture(*record, request),
                                   QImage::fromData(fstest::MediaBytes(want.source))));
        }
        ++checked;
    }
    EXPECT_GE(checked, c.files);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, VolumeFindCopies,
                         ::testing::Values(VolumeCase{"fat32.img", FsClassCode::Fat, 512, "fat32.tsv", 8},
                                           VolumeCase{"fat16_4k.img", FsClassCode::Fat, 4096, "fat16_4k.tsv", 3},
                                           VolumeCase{"ntfs.img", FsClassCode::Ntfs, 512, "ntfs.tsv", 8}));

// A plain TEST can share this suite name because the parameterised tests run as
// Fixtures/VolumeFindCopies.
TEST(VolumeFindCopies, ExFatFindsOfChainedAndContiguousClusters)
{
    // mkfs.exfat's empty volume with photos written into it: one file on a
    // FAT chain, one in contiguous clusters.
    QTemporaryDir dir;
    ExFatImageWriter writer(fixtureBytes(QStringLiteral("exfat.img")));
    const QByteArray jpeg = fstest::MediaBytes(QStringLiteral("photo_exif.jpg"));
    const QByteArray png = fstest::MediaBytes(QStringLiteral("picture.png"));
    writer.AddFile(writer.Root(), QStringLiteral("IMG_0001.JPG"), jpeg, false);
    writer.AddFile(writer.Root(), QStringLiteral("picture.png"), png, true);
    const QString path = dir.filePath(QStringLiteral("exfat_photos.img"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(writer.Finish());
    }
    ScannedVolume scan(path, FsClassCode::ExFat, 512);
    ASSERT_TRUE(scan.Run());
    EngineFixture engine;
    engine.Engine->SetSource(scan.Source());
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("IMG_0001.JPG"), jpeg},
                                      std::pair{QStringLiteral("picture.png"), png}}) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<tagNTDIR> record = scan.ByName(name);
        ASSERT_TRUE(record.has_value());
        const FindExtractor::Copy copy = engine.Engine->Extractor().ExtractFind(*record, qint64(record->Size));
        ASSERT_FALSE(copy.IsNull());
        EXPECT_EQ(ReadFile(copy.Path), bytes);
        PreviewEngine::PictureRequest request;
        EXPECT_TRUE(SamePixels(engine.Engine->LoadFindPicture(*record, request), QImage::fromData(bytes)));
    }
}

namespace {

// A reader whose reads wait until the test lets them go, and hand over the
// one byte it was made with.
class HeldFiles : public FoundFileSource
{
public:
    explicit HeldFiles(char byte) : m_byte(byte) {}
    // Entered tells the test that a copy is inside the read, then the thread sleeps until Go has a
    // permit. Each read uses up one permit. The record and the stop function are ignored, so only
    // a release of Go ends the wait.
    Outcome Read(const tagNTDIR &, const WriteFn &write, const StopFn &, ReadReport * = nullptr) const override
    {
        Entered.release();
        Go.acquire();
        write(&m_byte, 1);
        return Outcome::Done;
    }
    bool FirstDeviceSector(const tagNTDIR &, quint64 *) const override { return false; }
    std::shared_ptr<const FoundFileSource> Detach(const tagNTDIR &) const override { return nullptr; }
    // Both start without permits, and are mutable because the const Read has to change them.
    mutable QSemaphore Entered;
    mutable QSemaphore Go;

private:
    char m_byte;
};

// /dev/null yields no bytes, so whatever a copy holds must have come from the given reader.
PreviewSource ReaderSource(std::shared_ptr<const FoundFileSource> files)
{
    PreviewSource source;
    source.DevicePath = QStringLiteral("/dev/null");
    source.FileSystem = FsClassCode::Fat;
    source.Files = std::move(files);
    return source;
}

} // namespace

// The GUI thread points the extractor at the volume shown before each
// request; that never waits for a copy a worker is making, and the copy
// that runs keeps the source it started with.
TEST(FindExtractor, SettingTheSourceNeverWaitsForARunningCopy)
{
    EngineFixture engine;
    FindExtractor &extractor = engine.Engine->Extractor();
    auto first = std::make_shared<HeldFiles>('A');
    auto second = std::make_shared<HeldFiles>('B');
    extractor.SetSource(ReaderSource(first));
    tagNTDIR record;
    record.Flags = EntryFlags::File;
    record.Id = 7;
    record.Size = 1;
    record.Name = QStringLiteral("photo.jpg");

    auto copying = std::async(std::launch::async, [&] { return extractor.ExtractFind(record, 1); });
    // Waits until the worker is inside the read. Were the source changed earlier, the copy might
    // start with the second reader, and the test would prove nothing.
    ASSERT_TRUE(first->Entered.tryAcquire(1, 10000));
    // Runs on a thread of its own, so a call that blocks shows as a timeout after 10 seconds
    // instead of hanging the test.
    auto setting = std::async(std::launch::async, [&] { extractor.SetSource(ReaderSource(second)); });
    const bool returned = setting.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Must come before the assertion: a future from std::async waits for its task when destroyed,
    // so returning with the reader still held would hang.
    first->Go.release();
    ASSERT_TRUE(returned) << "setting the source waited for the copy";
    const FindExtractor::Copy running = copying.get();
    ASSERT_FALSE(running.IsNull());
    EXPECT_EQ(ReadFile(running.Path), QByteArray("A"));

    // The next copy runs on this thread, so its permit has to be there beforehand; nobody could
    // release it during the read.
    second->Go.release();
    const FindExtractor::Copy next = extractor.ExtractFind(record, 1);
    ASSERT_FALSE(next.IsNull());
    EXPECT_EQ(ReadFile(next.Path), QByteArray("B"));
}


// A split camera movie's copy for the quick preview is its beginning, never
// the whole movie: on a card the header and the start of its media data, on
// a fixed disk its first bytes, at most the video limit either way. A raised
// stop flag leaves nothing behind.
TEST(FindExtractor, SplitCameraMoviesAreCopiedUpToTheLimit)
{
    SplitMovieCard card;
    const tagNTDIR movie = card.Record();
    const qint64 limit = PhotoTypes::MediaCopyLimit(movie.Name);
    // Makes sure the movie's name is given the video limit, which the sizes below rest on.
    ASSERT_EQ(limit, PhotoTypes::VideoLimit);
    for (const bool removable : {true, false}) {
        SCOPED_TRACE(removable ? "card" : "fixed disk");
        // A new engine for each pass, since the pass ends with its stop flag raised.
        EngineFixture engine;
        PreviewSource source;
        source.DevicePath = card.path;
        source.RemovableMedia = removable;
        source.Stop = &engine.Stop;
        // The source goes in with the call here, not through SetSource, and carries the stop flag
        // itself.
        const FindExtractor::Copy copy = engine.Engine->Extractor().ExtractFind(movie, limit, source);
        ASSERT_FALSE(copy.IsNull());
        EXPECT_EQ(copy.DisplayName, movie.Name);
        const QByteArray bytes = ReadFile(copy.Path);
        // The copy must fill the limit exactly, so the movie has to be at least that long.
        EXPECT_EQ(bytes.size(), limit);
        if (removable) {
            EXPECT_EQ(bytes.left(SplitMovieCard::HeaderPart), card.header.left(SplitMovieCard::HeaderPart));
            // The media data follows the header part directly, with no gap between them.
            EXPECT_EQ(bytes.mid(SplitMovieCard::HeaderPart, card.mediaStart.size()), card.mediaStart);
        } else {
            EXPECT_EQ(bytes.left(card.header.size()), card.header);
        }
        // The folder has to be empty before the stopped attempt, or the check below would find
        // this copy and not a leftover.
        engine.Engine->Folder().Remove(copy.Path);

        engine.Stop = true;
        EXPECT_TRUE(engine.Engine->Extractor().ExtractFind(movie, limit, source).IsNull());
        EXPECT_TRUE(QDir(engine.Engine->Folder().Path()).isEmpty());
    }
}
