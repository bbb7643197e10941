// The exFAT reader over volumes made with mkfs.exfat and written through the
// exFAT FUSE driver: every live file and every deleted file comes back with
// its name, folder, date and bytes, on 512- and 4096-byte sectors.
#include "../FsTestSupport.h"

#include "fs/exfat/CexFAT.h"

using namespace fstest;

namespace {

struct VolumeCase
{
    const char *image;
    const char *manifest;
    quint32 deviceSectorSize;
    quint32 fsSectorSize;
};

std::ostream &operator<<(std::ostream &os, const VolumeCase &c)
{
    return os << c.image << "@" << c.deviceSectorSize;
}

class ExFatWalk : public ::testing::TestWithParam<VolumeCase>
{
protected:
    void SetUp() override
    {
        const QString reason = ExFatFilesSkipReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << "exFAT images with files were not made: " << reason.toStdString();
    }
};

} // namespace

TEST_P(ExFatWalk, GivesEveryFileWithItsNameFolderDateAndBytes)
{
    const VolumeCase c = GetParam();
    ScanRun<CexFAT> run;
    run.Run(fixturePath(QString::fromLatin1(c.image)), c.deviceSectorSize);
    EXPECT_EQ(run.reader.Boot().BytesPerSector, c.fsSectorSize);
    EXPECT_EQ(run.reader.Mode(), FatMode::Copy1);
    EXPECT_EQ(run.sink.Roots, 1);
    EXPECT_EQ(run.sink.RootFileSystem, 3);

    const auto files = run.FilesByPath();
    int checked = 0, deleted = 0, fragmented = 0;
    for (const FixtureVolumeEntry &want : fixtureVolumeEntries(QString::fromLatin1(c.manifest))) {
        if (want.isFolder)
            continue;
        SCOPED_TRACE(want.path.toStdString());
        const RecordingSink::Entry *e = files.value(want.path, nullptr);
        ASSERT_NE(e, nullptr) << "found: " << QStringList(files.keys()).join(QLatin1String(", ")).toStdString();
        EXPECT_EQ(e->Record.Deleted != 0, want.deleted);
        EXPECT_EQ(qint64(e->Record.Size), want.size);
        EXPECT_LE(qAbs(ExFatModified(e->Record.ModifiedDate).secsTo(want.mtime)), 1);
        EXPECT_EQ(ReadBack(run.reader, e->Record), MediaBytes(want.source));
        if (want.note == QLatin1String("fragmented")) {
            EXPECT_EQ(e->Record.AllocationFlag, 1);
            ++fragmented;
        }
        deleted += want.deleted ? 1 : 0;
        ++checked;
    }
    EXPECT_GT(checked, 3);
    EXPECT_GT(deleted, 0);
    EXPECT_EQ(run.totals.Files.load(), quint32(run.sink.Files().size()));
    // Every folder before what it holds, and once.
    QSet<qint64> seen{run.reader.RootId()};
    for (const RecordingSink::Entry &e : run.sink.Entries) {
        EXPECT_TRUE(seen.contains(e.Record.ParentId)) << e.Name.toStdString();
        EXPECT_FALSE(seen.contains(e.Record.Id)) << e.Name.toStdString();
        seen.insert(e.Record.Id);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExFatWalk,
                         ::testing::Values(VolumeCase{"exfat_files.img", "exfat_files.tsv", 512, 512},
                                           VolumeCase{"exfat_4k.img", "exfat_4k.tsv", 512, 4096},
                                           VolumeCase{"exfat_4k.img", "exfat_4k.tsv", 4096, 4096}));

TEST(ExFatWalkEmpty, EmptyVolumeAddsNothingAndNeedsNoRoot)
{
    for (const char *image : {"exfat.img", "exfat_c512.img"}) {
        ScanRun<CexFAT> run;
        run.Run(fixturePath(QString::fromLatin1(image)), 512);
        EXPECT_EQ(run.reader.Mode(), FatMode::Copy1) << image;
        EXPECT_EQ(run.sink.Roots, 0) << image;
        EXPECT_TRUE(run.sink.Entries.empty()) << image;
    }
}

// Folders of several 4 KiB clusters, written through the FUSE driver: entry
// sets that start at the end of one folder cluster and go on in the next,
// live and deleted, in the root, in a folder chained in the FAT and in a
// contiguous folder (whose FAT entries are 0), are taken whole, and every
// photo comes back under its own path with its own bytes.
TEST(ExFatWalkWide, EntrySetsThatRunIntoTheFolderNextClusterAreTaken)
{
    const QString reason = ExFatFilesSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << "exFAT images with files were not made: " << reason.toStdString();
    ScanRun<CexFAT> run;
    run.Run(fixturePath(QStringLiteral("exfat_wide.img")), 512);
    ASSERT_EQ(run.reader.Boot().ClusterBytes(), 4096u);
    const auto files = run.FilesByPath();
    int checked = 0, across = 0, acrossDeleted = 0;
    for (const FixtureVolumeEntry &want : fixtureVolumeEntries(QStringLiteral("exfat_wide.tsv"))) {
        if (want.isFolder)
            continue;
        SCOPED_TRACE(want.path.toStdString());
        const RecordingSink::Entry *e = files.value(want.path, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Record.Deleted != 0, want.deleted);
        EXPECT_EQ(qint64(e->Record.Size), want.size);
        EXPECT_LE(qAbs(ExFatModified(e->Record.ModifiedDate).secsTo(want.mtime)), 1);
        // Each photo ends with its own name.
        EXPECT_EQ(ReadBack(run.reader, e->Record), MediaBytes(want.source) + want.path.section('/', -1).toLatin1());
        if (want.note == QLatin1String("across clusters")) {
            ++across;
            acrossDeleted += want.deleted ? 1 : 0;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 240);
    EXPECT_EQ(across, 5);
    EXPECT_EQ(acrossDeleted, 3);
    EXPECT_EQ(run.sink.Files().size(), 240u);
    // Both kinds of folder were read.
    int chained = 0, contiguous = 0;
    for (const RecordingSink::Entry &e : run.sink.Entries) {
        if (e.Record.IsFolder()) {
            chained += e.Name == QLatin1String("DCIM") && e.Record.AllocationFlag == 1;
            contiguous += e.Name == QLatin1String("WIDE") && e.Record.AllocationFlag == 0;
        }
    }
    EXPECT_EQ(chained, 1);
    EXPECT_EQ(contiguous, 1);
}
