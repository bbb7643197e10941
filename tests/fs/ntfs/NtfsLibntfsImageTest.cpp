// The NTFS images that libntfs-3g writes without mounting (ntfscp and the
// fixture's editor): a bare volume, and the NTFS partition of an MBR disk,
// which does not start at the device's first sector.

#include "NtfsTestSupport.h"

#include <QDateTime>
#include <QFileInfo>

using namespace ntfstest;

namespace {

// Both counts are in 512-byte sectors, the size the test hands to the reader. The disk case starts
// at 69632, which is 34 MiB into the image, and its 8192 sectors make 4 MiB.
struct VolumeCase
{
    const char *image;
    const char *manifest;
    quint64 start;
    quint64 sectors; // 0: the whole image
};

class NtfsLibntfsImage : public ::testing::TestWithParam<VolumeCase>
{
};

TEST_P(NtfsLibntfsImage, EveryWantedFileComesBackWithItsSourceBytesAndDate)
{
    const VolumeCase c = GetParam();
    const QString image = fixturePath(QString::fromLatin1(c.image));
    // Only a bare volume may leave the count at 0, because the file's size then equals the
    // volume's. A partition needs its own count, or the range would run to the wrong end.
    const quint64 sectors = c.sectors ? c.sectors : quint64(QFileInfo(image).size()) / 512;
    ScanRun run;
    NtfsScanEnvironment env;
    env.Sink = &run.sink;
    env.Headers = Headers();
    run.reader->SetEnvironment(env);
    VOLUMEINFO volume;
    volume.SectorSize = 512;
    volume.StartSector = c.start;
    volume.SectorCount = sectors;
    // The second argument is one past the last sector: 69632 + 8192 = 77824 for the partition.
    run.reader->SetVolume(c.start, c.start + sectors, &volume, image);
    run.reader->StartScan();
    ASSERT_FALSE(run.reader->RawMode());
    EXPECT_EQ(run.sink.duplicates, 0);
    EXPECT_EQ(run.sink.orphans, 0);
    const QHash<QString, Entry> byPath = run.sink.ByPath();
    int checked = 0;
    for (const FixtureVolumeEntry &e : fixtureVolumeEntries(QString::fromLatin1(c.manifest))) {
        // Whether notes.txt is listed or not cannot fail the test.
        if (e.isFolder || e.source == "notes.txt")
            continue;
        SCOPED_TRACE(e.path.toStdString());
        // Must stop here, since value() on a missing path would hand back a default Entry.
        ASSERT_TRUE(byPath.contains(e.path));
        const Entry &found = byPath.value(e.path);
        EXPECT_EQ(found.Record.Deleted != 0, e.deleted);
        EXPECT_EQ(found.Record.Id, e.record);
        EXPECT_EQ(ModifiedUnix(found.Record), e.mtime.toSecsSinceEpoch());
        EXPECT_EQ(run.Bytes(found), fixtureBytes("media/" + e.source));
        ++checked;
    }
    // At least three files must have been compared, so a short or empty manifest cannot pass
    // unnoticed.
    EXPECT_GT(checked, 2);
}

INSTANTIATE_TEST_SUITE_P(Volumes, NtfsLibntfsImage,
                         ::testing::Values(VolumeCase{"ntfs.img", "ntfs.tsv", 0, 0},
                                           VolumeCase{"mbr_disk.img", "mbr_disk_p2.tsv", 69632, 8192}),
                         [](const ::testing::TestParamInfo<VolumeCase> &info) {
                             return QFileInfo(QString::fromLatin1(info.param.image)).completeBaseName().toStdString();
                         });

} // namespace
