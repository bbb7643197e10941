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
