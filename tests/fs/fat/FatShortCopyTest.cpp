// Copies of FAT volumes that end inside the volume, as a failing drive's copy
// does: the volume, made with mkfs.vfat and filled with mtools, is cut at a
// sector well inside its data area and scanned as a volume of the copy's
// length. The FAT keeps the width the boot sector's own cluster count gave
// it, however few clusters the copy holds: every file inside the copy comes
// back whole with its own bytes, and none past the cut is said to be whole.
#include "../FsTestSupport.h"

#include "MtoolsImage.h"

#include "device/ScopedSectorSource.h"
#include "fs/fat/CDosPartition.h"
#include "platform/fake/FakeSectorSource.h"

#include <functional>


using namespace fstest;

namespace {

const QString kShortCopyPath = QStringLiteral("/memory/fat-short-copy.img");

struct ShortCopyCase
{
    const char *what;
    qint64 volumeBytes;
    QStringList options; // mkfs.vfat's
    FatKind kind;
    quint64 fewerClustersThan; // the copy holds fewer data clusters than this
    int files;
    int fileBytes;
};

// Bytes of file i of its own (no two files alike, none all zeros).
QByteArray ShortCopyFileBytes(int i, int size)
{
    QByteArray data(size, '\0');
    quint32 x = 0x9E3779B9u * quint32(i + 1);
    for (int k = 0; k < size; ++k) {
        x = x * 1664525u + 1013904223u;
        data[k] = char(x >> 24);
    }
    return data;
}

void PrintTo(const ShortCopyCase &c, std::ostream *out)
{
    *out << c.what;
}

class FatShortCopy : public ::testing::TestWithParam<ShortCopyCase>
{
};

TEST_P(FatShortCopy, FilesInsideTheCopyComeBackWholeAndNonePastItDoes)
{
    const ShortCopyCase &c = GetParam();
    ASSERT_TRUE(MtoolsImage::Missing().isEmpty()) << "tool not installed: " << MtoolsImage::Missing().toStdString();
    MtoolsImage image;
    ASSERT_TRUE(image.Format(c.volumeBytes, c.options)) << image.Error().toStdString();
    QList<QPair<QString, QByteArray>> named;
    for (int i = 0; i < c.files; ++i)
        named.append({QStringLiteral("PIC%1.JPG").arg(i, 3, 10, QLatin1Char('0')), ShortCopyFileBytes(i, c.fileBytes)});
    ASSERT_TRUE(image.PutMany(named, QString())) << image.Error().toStdString();
    const QByteArray whole = image.Bytes();
    ASSERT_EQ(whole.size(), c.volumeBytes);

    FATBOOTINFO stated;
    ASSERT_TRUE(FatBootSector::Parse(whole.left(512), 512, quint64(whole.size()), &stated));
    ASSERT_EQ(stated.Kind, c.kind) << "mkfs.vfat made another kind";

    // Cut at 60% of the volume, on a 4 KiB boundary as a copy stops.
    const qsizetype cut = qsizetype(c.volumeBytes * 6 / 10 / 4096 * 4096);
    const FATBOOTINFO held = [&] {
        FATBOOTINFO b = stated;
        b.TotalSectors = quint64(cut) / 512;
        return b;
    }();
    ASSERT_LT(held.DataClusters(), c.fewerClustersThan);

    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    source->SetImage(kShortCopyPath, whole.left(cut));
    ScanRun<CDosPartition> run;
    run.Run(kShortCopyPath, 512, 0, quint64(cut) / 512);
    EXPECT_EQ(run.reader.Boot().Kind, c.kind);

    const auto found = run.FilesByPath();
    int inside = 0;
    int past = 0;
    quint64 firstCluster = stated.Kind == FatKind::Fat32 ? stated.RootCluster + 1 : 2;
    for (const auto &n : named) {
        const QString path = QLatin1Char('/') + n.first;
        SCOPED_TRACE(path.toStdString());
        const quint64 clusters = (quint64(n.second.size()) + stated.ClusterBytes() - 1) / stated.ClusterBytes();
        // A fresh volume filled by one mcopy holds the files one after the
        // other, each in one run.
        const quint64 end = (stated.ClusterToSector(firstCluster + clusters - 1) + stated.SectorsPerCluster) * 512;
        firstCluster += clusters;
        const RecordingSink::Entry *e = found.value(path, nullptr);
        if (end <= quint64(cut)) {
            ++inside;
            ASSERT_NE(e, nullptr);
            EXPECT_FALSE(e->Record.Damaged);
            EXPECT_EQ(e->Record.Size, quint64(n.second.size()));
            EXPECT_EQ(ReadBack(run.reader, e->Record), n.second);
        } else {
            ++past;
            if (e) {
                EXPECT_TRUE(e->Record.Damaged) << "said whole, its clusters past the copy's end";
            }
        }
    }
    // The cut leaves files on both sides.
    EXPECT_GT(inside, 1);
    EXPECT_GT(past, 1);
}

// FAT16 with a few more clusters than FAT12 can have, FAT32 with a few more
// than FAT16 can: cut, each holds fewer than its kind's least. FAT12 cut
// stays FAT12.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FatShortCopy,
    ::testing::Values(
        ShortCopyCase{"fat16", 2400 * 1024, {"-F", "16", "-s", "1"}, FatKind::Fat16, 4085, 12, 150 * 1024},
        ShortCopyCase{"fat32", 36 * 1024 * 1024, {"-F", "32", "-s", "1"}, FatKind::Fat32, 65525, 12, 2700 * 1024},
        ShortCopyCase{"fat12", 1440 * 1024, {"-F", "12", "-s", "1"}, FatKind::Fat12, 4085, 12, 100 * 1024}),
    [](const ::testing::TestParamInfo<ShortCopyCase> &info) { return std::string(info.param.what); });

} // namespace

namespace {

struct FolderPastEndCase
{
    const char *what;
    qint64 volumeBytes;
    QStringList options; // mkfs.vfat's
};

void PrintTo(const FolderPastEndCase &c, std::ostream *out)
{
    *out << c.what;
}

class FatFolderPastCopyEnd : public ::testing::TestWithParam<FolderPastEndCase>
{
};

// A copy that ends where the listing of a folder begins: a large file and a
// photo in the root, then the folder LATER holding a photo, its listing the
// last cluster written. The root's files come back whole, and LATER, whose
// entry the copy holds, is listed and marked as a folder not read whole (it
// vanished with its files before, without a word); the reader says the copy
// ends before its file system does.
TEST_P(FatFolderPastCopyEnd, AFolderWhoseListingLiesPastTheEndIsListedAsNotReadWhole)
{
    const FolderPastEndCase &c = GetParam();
    ASSERT_TRUE(MtoolsImage::Missing().isEmpty()) << "tool not installed: " << MtoolsImage::Missing().toStdString();
    MtoolsImage image;
    ASSERT_TRUE(image.Format(c.volumeBytes, c.options)) << image.Error().toStdString();
    const QByteArray big = ShortCopyFileBytes(1, 1000 * 1024);
    const QByteArray photo = MediaBytes(QStringLiteral("photo_exif.jpg"));
    const QByteArray later = MediaBytes(QStringLiteral("photo_plain.jpg"));
    ASSERT_TRUE(image.PutMany({{QStringLiteral("BIG.BIN"), big}, {QStringLiteral("PIC1.JPG"), photo}}, QString()))
        << image.Error().toStdString();
    ASSERT_TRUE(image.MakeFolder(QStringLiteral("LATER"))) << image.Error().toStdString();
    ASSERT_TRUE(image.Put(later, QStringLiteral("LATER/PIC2.JPG"))) << image.Error().toStdString();
    const QByteArray whole = image.Bytes();

    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    // Where LATER's listing begins, from the whole volume's walk.
    qint64 cut = 0;
    {
        source->SetImage(kShortCopyPath, whole);
        ScanRun<CDosPartition> run;
        run.Run(kShortCopyPath, 512, 0, quint64(whole.size()) / 512);
        EXPECT_FALSE(run.reader.CopyEndsEarly());
        for (const RecordingSink::Entry &e : run.sink.Entries)
            if (e.Record.IsFolder() && e.Name == QLatin1String("LATER"))
                cut = qint64(run.reader.ClusterToSector(e.Record.Location) * 512);
        ASSERT_GT(cut, qint64(big.size()));
        ASSERT_LT(cut, whole.size() / 2);
    }

    source->SetImage(kShortCopyPath, whole.left(cut));
    ScanRun<CDosPartition> run;
    run.Run(kShortCopyPath, 512, 0, quint64(cut) / 512);
    EXPECT_EQ(run.reader.LastSetupResult(), VolumeSetupResult::Ready);
    EXPECT_TRUE(run.reader.CopyEndsEarly());
    const auto files = run.FilesByPath();
    ASSERT_TRUE(files.contains(QStringLiteral("/PIC1.JPG")));
    EXPECT_EQ(files.value(QStringLiteral("/PIC1.JPG"))->Record.Damaged, DamageMarks::None);
    EXPECT_EQ(ReadBack(run.reader, files.value(QStringLiteral("/PIC1.JPG"))->Record), photo);
    const RecordingSink::Entry *folder = nullptr;
    for (const RecordingSink::Entry &e : run.sink.Entries)
        if (e.Record.IsFolder() && e.Name == QLatin1String("LATER"))
            folder = &e;
    ASSERT_NE(folder, nullptr) << "the folder is listed";
    EXPECT_EQ(folder->Record.ParentId, run.reader.RootId());
    EXPECT_EQ(run.sink.MarkedIds, std::vector<qint64>{folder->Record.Id});
    EXPECT_EQ(run.sink.ListingsNotWhole, 1);
    EXPECT_FALSE(files.contains(QStringLiteral("/LATER/PIC2.JPG")));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FatFolderPastCopyEnd,
    ::testing::Values(FolderPastEndCase{"fat16", 4 * 1024 * 1024, {"-F", "16", "-s", "1"}},
                      FolderPastEndCase{"fat32", 36 * 1024 * 1024, {"-F", "32", "-s", "1"}}),
    [](const ::testing::TestParamInfo<FolderPastEndCase> &info) { return std::string(info.param.what); });

// Copies that end before the root folder's listing does: inside a FAT16
// volume's fixed root (after its first sector of entries, of forty, or after
// all forty and their end mark), and inside a FAT32 volume's FAT, before its
// data area. The boot sector is taken (before, the FAT32 copy was refused with
// "Neither its boot sector nor the backup boot sector can be read"), the root
// is marked as a folder not read whole, and nothing past the end is listed.
TEST(FatShortCopyRoot, ACopyEndingBeforeTheRootsListingIsTakenAndItsRootSaidNotWhole)
{
    ASSERT_TRUE(MtoolsImage::Missing().isEmpty()) << "tool not installed: " << MtoolsImage::Missing().toStdString();
    struct Case
    {
        const char *what;
        qint64 volumeBytes;
        QStringList options;
        // Where the copy ends, from the boot sector's geometry.
        std::function<quint64(const FATBOOTINFO &)> cut;
    };
    const Case cases[] = {
        {"inside a FAT16 fixed root",
         4 * 1024 * 1024,
         {"-F", "16", "-s", "1", "-r", "512"},
         [](const FATBOOTINFO &b) { return (b.FirstDataSector() - b.RootDirSectors + 1) * 512; }},
        // Every entry and the end mark on the copy: the rest of the fixed
        // root is not, and the root is still not read whole.
        {"inside a FAT16 fixed root, past its end mark",
         4 * 1024 * 1024,
         {"-F", "16", "-s", "1", "-r", "512"},
         [](const FATBOOTINFO &b) { return (b.FirstDataSector() - b.RootDirSectors + 8) * 512; }},
        {"inside a FAT32 FAT",
         36 * 1024 * 1024,
         {"-F", "32", "-s", "1"},
         [](const FATBOOTINFO &b) { return (b.FirstFatSector() + b.FatSize / 2) * 512; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MtoolsImage image;
        ASSERT_TRUE(image.Format(c.volumeBytes, c.options)) << image.Error().toStdString();
        QList<QPair<QString, QByteArray>> named;
        for (int i = 0; i < 40; ++i)
            named.append({QStringLiteral("PIC%1.JPG").arg(i, 3, 10, QLatin1Char('0')), ShortCopyFileBytes(i, 3000)});
        ASSERT_TRUE(image.PutMany(named, QString())) << image.Error().toStdString();
        const QByteArray whole = image.Bytes();
        FATBOOTINFO boot;
        ASSERT_TRUE(FatBootSector::Parse(whole.left(512), 512, quint64(whole.size()), &boot));
        const qint64 cut = qint64(c.cut(boot));
        auto source = std::make_shared<FakeSectorSource>();
        ScopedSectorSource scope{source};
        source->SetImage(kShortCopyPath, whole.left(cut));
        ScanRun<CDosPartition> run;
        run.Run(kShortCopyPath, 512, 0, quint64(cut) / 512);
        EXPECT_EQ(run.reader.LastSetupResult(), VolumeSetupResult::Ready);
        EXPECT_TRUE(run.reader.CopyEndsEarly());
        EXPECT_EQ(run.reader.Boot().Kind, boot.Kind);
        EXPECT_EQ(run.sink.MarkedIds, std::vector<qint64>{run.reader.RootId()});
        EXPECT_TRUE(run.sink.Files().empty());
    }
}

} // namespace
