// The FAT reader over images made with mkfs.vfat and mtools: every live
// file and every deleted file whose clusters nothing reused comes back with
// its name, folder, date and bytes.
#include "../FsTestSupport.h"

#include "fs/fat/CDosPartition.h"

#include <QFileInfo>

using namespace fstest;

namespace {

// Scans fixture images through ScanRun and compares what its sink recorded with a manifest of the
// image. The parameterised test runs once per VolumeCase: it finds each wanted row among the
// recorded entries, checks the record's fields, then reads the bytes back through the reader that
// did the scan. The other tests check the order and ids of entries, that files of Kind 1 and Kind
// 2 share no location, and the files of one more image.
struct VolumeCase
{
    const char *image;
    const char *manifest;
    quint32 deviceSectorSize; // the sector size of the device the image is read from
    FatKind kind;
    quint32 fsSectorSize;     // what the boot sector says
};

// GoogleTest prints a failing parameter with this. The sector size is in the text because one
// image can be listed twice: fat12_4k.img@512 and fat12_4k.img@4096.
std::ostream &operator<<(std::ostream &os, const VolumeCase &c)
{
    return os << c.image << "@" << c.deviceSectorSize;
}

class FatWalk : public ::testing::TestWithParam<VolumeCase>
{
};

// Looks up the exact path first and only then tries the keys one by one with SamePath, which is
// also told whether the file was deleted. Gives null when neither matches, so callers must check
// before using the entry.
const RecordingSink::Entry *FindEntry(const QHash<QString, const RecordingSink::Entry *> &files,
                                      const FixtureVolumeEntry &want)
{
    if (const RecordingSink::Entry *e = files.value(want.path, nullptr))
        return e;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (SamePath(it.key(), want.path, want.deleted))
            return it.value();
    return nullptr;
}

} // namespace

TEST_P(FatWalk, GivesEveryFileWithItsNameFolderDateAndBytes)
{
    const VolumeCase c = GetParam();
    ScanRun<CDosPartition> run;
    run.Run(fixturePath(QString::fromLatin1(c.image)), c.deviceSectorSize);
    EXPECT_EQ(run.reader.Kind(), c.kind);
    EXPECT_EQ(run.reader.Boot().BytesPerSector, c.fsSectorSize);
    EXPECT_FALSE(run.reader.AbsoluteSectors());
    EXPECT_EQ(run.sink.Roots, 1);

    const auto files = run.FilesByPath();
    const QVector<FixtureVolumeEntry> manifest = fixtureVolumeEntries(QString::fromLatin1(c.manifest));
    ASSERT_FALSE(manifest.isEmpty());
    int checked = 0;
    for (const FixtureVolumeEntry &want : manifest) {
        // Reused clusters now hold another file's bytes, so an overwritten file has nothing to
        // compare.
        if (want.isFolder || want.note == QLatin1String("overwritten"))
            continue;
        SCOPED_TRACE(want.path.toStdString());
        const RecordingSink::Entry *e = FindEntry(files, want);
        ASSERT_NE(e, nullptr) << "not found; found: " << QStringList(files.keys()).join(QLatin1String(", ")).toStdString();
        EXPECT_EQ(e->Record.Deleted != 0, want.deleted);
        EXPECT_EQ(qint64(e->Record.Size), want.size);
        EXPECT_EQ(e->Kind, 1);
        // FAT keeps the seconds of a modified time in steps of two, so 12:00:07 can only be stored
        // as :06 or :08, one second off either way.
        EXPECT_LE(qAbs(DosModified(e->Record.ModifiedDate, e->Record.ModifiedTime).secsTo(want.mtime)), 1);
        EXPECT_EQ(ReadBack(run.reader, e->Record), MediaBytes(want.source));
        ++checked;
    }
    // A manifest of little but folders and overwritten files would otherwise pass with almost
    // nothing compared.
    EXPECT_GT(checked, 3);
    // Folders holding no wanted file never show.
    for (const RecordingSink::Entry &e : run.sink.Entries) {
        EXPECT_NE(e.Name, QLatin1String("Empty folder"));
    }
    EXPECT_EQ(run.totals.Files.load(), quint32(run.sink.Files().size()));
}

// fat12_4k.img runs on both device sizes: on 512-byte device sectors, one sector of the file
// system covers eight of the device's, and the reader must still report 4096.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FatWalk,
    ::testing::Values(VolumeCase{"fat12.img", "fat12.tsv", 512, FatKind::Fat12, 512},
                      VolumeCase{"fat16.img", "fat16.tsv", 512, FatKind::Fat16, 512},
                      VolumeCase{"fat32.img", "fat32.tsv", 512, FatKind::Fat32, 512},
                      VolumeCase{"fat12_4k.img", "fat12_4k.tsv", 512, FatKind::Fat12, 4096},
                      VolumeCase{"fat12_4k.img", "fat12_4k.tsv", 4096, FatKind::Fat12, 4096},
                      VolumeCase{"fat16_4k.img", "fat16_4k.tsv", 4096, FatKind::Fat16, 4096},
                      VolumeCase{"fat32_badboot.img", "fat32_badboot.tsv", 512, FatKind::Fat32, 512}));

TEST(FatWalkTree, FoldersComeBeforeTheirFilesAndDeletedFoldersGoUnderTheirParent)
{
    ScanRun<CDosPartition> run;
    run.Run(fixturePath(QStringLiteral("fat32.img")), 512);
    // The root counts as seen from the start. Each entry is added only after its parent is
    // checked, so an entry that names itself as parent fails too.
    QSet<qint64> seen{run.reader.RootId()};
    for (const RecordingSink::Entry &e : run.sink.Entries) {
        EXPECT_TRUE(seen.contains(e.Record.ParentId)) << e.Name.toStdString();
        seen.insert(e.Record.Id);
    }
    const auto files = run.FilesByPath();
    const RecordingSink::Entry *deep = files.value(QStringLiteral("/Old album/Sub/tune.aiff"), nullptr);
    ASSERT_NE(deep, nullptr);
    EXPECT_TRUE(deep->Record.Deleted);
    // Climbs by ParentId, not by path, so the link between the records themselves is tested.
    const RecordingSink::Entry *sub = run.sink.ById(deep->Record.ParentId);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->Record.IsFolder());
    EXPECT_TRUE(sub->Record.Deleted);
    // Every folder is filed once.
    QSet<qint64> folders;
    for (const RecordingSink::Entry &e : run.sink.Entries) {
        if (!e.Record.IsFolder())
            continue;
        EXPECT_FALSE(folders.contains(e.Record.Id)) << e.Name.toStdString();
        folders.insert(e.Record.Id);
    }
}

TEST(FatWalkTree, FreeClusterSweepDoesNotFindAgainWhatTheWalkListed)
{
    ScanRun<CDosPartition> run;
    run.Run(fixturePath(QStringLiteral("fat32.img")), 512);
    // Filled in a pass of its own, so the comparison below does not depend on the order in which
    // the two kinds were recorded.
    QSet<quint64> walked;
    for (const RecordingSink::Entry &e : run.sink.Entries)
        if (e.Kind == 1 && e.Record.IsFile())
            walked.insert(e.Record.Location);
    for (const RecordingSink::Entry &e : run.sink.Entries) {
        if (e.Kind == 2 && e.Record.IsFile()) {
            EXPECT_FALSE(walked.contains(e.Record.Location)) << e.Name.toStdString();
        }
    }
}

// Wave64 audio keeps its own extension on a card: the walk lists "name.w64"
// files (written by ffmpeg and sox, live and deleted) as the type the header
// table knows as ACD, with their bytes.
TEST(FatWalkTree, Wave64FilesAreListedByTheirOwnExtension)
{
    ScanRun<CDosPartition> run;
    run.Run(fixturePath(QStringLiteral("fat_w64.img")), 512);
    const auto files = run.FilesByPath();
    const QVector<FixtureVolumeEntry> manifest = fixtureVolumeEntries(QStringLiteral("fat_w64.tsv"));
    int checked = 0;
    for (const FixtureVolumeEntry &want : manifest) {
        // Nothing is passed over as overwritten here: each file row must be found.
        if (want.isFolder)
            continue;
        SCOPED_TRACE(want.path.toStdString());
        const RecordingSink::Entry *e = FindEntry(files, want);
        ASSERT_NE(e, nullptr) << "found: " << QStringList(files.keys()).join(QLatin1String(", ")).toStdString();
        EXPECT_EQ(e->Kind, 1);
        EXPECT_EQ(e->Record.Deleted != 0, want.deleted);
        EXPECT_EQ(qint64(e->Record.Size), want.size);
        EXPECT_EQ(ReadBack(run.reader, e->Record), fixtureBytes(want.source));
        ++checked;
    }
    // Also catches an empty manifest, for which the loop above checks nothing.
    EXPECT_EQ(checked, 3);
}
