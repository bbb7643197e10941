// Scans of NTFS volumes that ntfs-3g wrote through a FUSE mount: every file
// the manifest lists comes back in its folder, with its name, its
// modification date and its bytes; deleted files and folders as well.

#include "NtfsTestSupport.h"

#include "fs/ntfs/NtfsSectorLocator.h"

#include <QDateTime>
#include <QFileInfo>

using namespace ntfstest;

namespace {

struct ImageCase
{
    const char *image;
    quint32 sectorBytes;
};

class NtfsFixtureScan : public ::testing::TestWithParam<ImageCase>
{
};

bool IsWanted(const QString &path)
{
    static const QStringList ext = {"jpg", "png", "gif", "bmp", "tif", "mp3", "ogg", "wav", "mov", "mp4", "avi"};
    return ext.contains(QFileInfo(path).suffix().toLower());
}

TEST_P(NtfsFixtureScan, EveryFileComesBackInItsFolderWithNameDateAndBytes)
{
    NTFS_REQUIRE_FUSE_IMAGES();
    const ImageCase c = GetParam();
    const QString path = fixturePath(QString::fromLatin1(c.image));
    const quint64 sectors = quint64(QFileInfo(path).size()) / c.sectorBytes;
    ScanRun run;
    run.Run(path, sectors, c.sectorBytes);
    ASSERT_FALSE(run.reader->RawMode());
    EXPECT_EQ(run.sink.roots, 1);
    EXPECT_EQ(run.sink.duplicates, 0);
    EXPECT_EQ(run.sink.orphans, 0);
    const QHash<QString, Entry> byPath = run.sink.ByPath();

    const FixtureManifest manifest =
        readFixtureManifest(QFileInfo(path).completeBaseName() + QStringLiteral(".tsv"));
    ASSERT_TRUE(manifest.error.isEmpty()) << manifest.error.toStdString();
    int files = 0;
    for (const auto &row : manifest.rows) {
        const QString p = row.value("path");
        const bool deleted = row.value("deleted") == "yes";
        if (row.value("kind") != "file")
            continue;
        SCOPED_TRACE(p.toStdString());
        if (!IsWanted(p)) {
            EXPECT_FALSE(byPath.contains(p));
            continue;
        }
        ++files;
        if (row.value("note") == "name lost") {
            // Its names and the extension record with the end of its run list
            // went with its deletion: what its record still maps reads as The
            // Sleuth Kit reads it, and the file ends there, never padded with
            // zeros to the size it once had.
            tagNTDIR lost;
            lost.Id = row.value("record").toLongLong();
            lost.Size = row.value("size").toULongLong();
            bool ok = false;
            const QByteArray oracle = RunTool("icat", {path, row.value("record")}, &ok);
            const QByteArray ours = NtfsFileReader(run.reader->ReadContext()).ReadAll(lost);
            EXPECT_GT(ours.size(), 0);
            EXPECT_LT(quint64(ours.size()), lost.Size);
            if (ok) {
                EXPECT_GE(oracle.size(), ours.size());
                EXPECT_EQ(Sha256(oracle.left(ours.size())), Sha256(ours));
            }
            continue;
        }
        ASSERT_TRUE(byPath.contains(p)) << "not found";
        const Entry &e = byPath.value(p);
        EXPECT_EQ(e.Record.Deleted != 0, deleted);
        EXPECT_EQ(e.Record.Size, row.value("size").toULongLong());
        const QDateTime mtime = QDateTime::fromString(row.value("mtime"), Qt::ISODate);
        EXPECT_EQ(ModifiedUnix(e.Record), mtime.toSecsSinceEpoch());
        EXPECT_EQ(Sha256(run.Bytes(e)), row.value("sha256"));
        EXPECT_EQ(e.Record.AllocationFlag == 1, row.value("attrs").contains("compressed"));
    }
    EXPECT_GT(files, 5);

    // No file is listed twice: the free-cluster sweep files nothing that
    // begins where a file the MFT lists (deleted ones above all) begins.
    QHash<quint64, QString> listedAt;
    for (const Entry &e : std::as_const(run.sink.entries)) {
        quint64 sector = 0;
        if (e.Kind == NtfsEntrySink::KindSignature || !e.Record.IsFile() || e.Record.Size == 0
            || !NtfsSectorLocator::Locate(run.reader->ReadContext(), e.Record, &sector))
            continue;
        listedAt.insert(sector, e.Name);
    }
    for (const Entry &e : std::as_const(run.sink.entries)) {
        quint64 sector = 0;
        if (e.Kind != NtfsEntrySink::KindSignature
            || !NtfsSectorLocator::Locate(run.reader->ReadContext(), e.Record, &sector))
            continue;
        EXPECT_FALSE(listedAt.contains(sector))
            << e.Name.toStdString() << " is " << listedAt.value(sector).toStdString() << " again";
    }
}

INSTANTIATE_TEST_SUITE_P(Images, NtfsFixtureScan,
                         ::testing::Values(ImageCase{"ntfs_fuse.img", 512}, ImageCase{"ntfs_c512.img", 512},
                                           ImageCase{"ntfs_4kn.img", 4096}, ImageCase{"ntfs_4kn.img", 512}),
                         [](const ::testing::TestParamInfo<ImageCase> &info) {
                             return QFileInfo(QString::fromLatin1(info.param.image)).completeBaseName().toStdString()
                                 + "_" + std::to_string(info.param.sectorBytes);
                         });

} // namespace
