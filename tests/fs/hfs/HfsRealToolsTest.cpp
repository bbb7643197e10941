// The HFS-family volumes of the tests against real tools: the volumes the
// test builder lays out are read back by the hfsplus package's reader
// (hpmount, hpls, hpcopy), and a classic HFS volume made by hfsutils'
// hformat and hcopy (tests/fixtures/build_70_hfs.sh) is scanned.

#include "HfsTestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace scantest;

namespace {

// Runs an hfsplus tool with its state file in home; the tool's output.
QByteArray RunTool(const QString &home, const QString &tool, const QStringList &args, bool *ok)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAll();
}

} // namespace

// Every named file of a built volume is listed by hpls and copied out by
// hpcopy byte for byte, through the extents-overflow tree when the catalog
// spills into it. The hfsplus package opens an HFS Plus volume only inside an
// HFS wrapper (for a bare volume it looks for the header's copy in sector 1,
// where no volume keeps one), so every volume is handed to it wrapped; HFSX
// it does not know.
TEST(HfsRealTools, HfsplusReadsTheBuiltVolumes)
{
    const QString hpmount = QStandardPaths::findExecutable(QStringLiteral("hpmount"));
    if (hpmount.isEmpty())
        GTEST_SKIP() << "hpmount (package hfsplus) is not installed";
    struct Case
    {
        const char *name;
        HfsVolumeBuilder::Options options;
    };
    HfsVolumeBuilder::Options plain;
    plain.totalBlocks = 512;
    HfsVolumeBuilder::Options small = plain;
    small.blockSize = 512;
    small.totalBlocks = 4096;
    const Case cases[] = {
        {"HFS+ 4 KiB blocks", plain},
        {"512-byte blocks", small},
        {"catalog spilling into the overflow tree", SpilledCatalog(512, 512)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HfsVolumeBuilder builder(c.options);
        PlantPhotos(builder);
        quint64 offset = 0;
        const QByteArray image = HfsVolumeBuilder::WrapInHfs(builder.Build(), 4096, 4, 1, &offset);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("volume.img"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();
        bool ok = false;
        const QByteArray mounted = RunTool(dir.path(), hpmount, {QStringLiteral("-r"), path}, &ok);
        ASSERT_TRUE(ok) << mounted.constData();
        const QByteArray listing = RunTool(dir.path(), QStringLiteral("hpls"), {}, &ok);
        ASSERT_TRUE(ok) << listing.constData();
        for (const HfsVolumeBuilder::File &file : builder.Files()) {
            EXPECT_TRUE(listing.contains(file.name.toUtf8())) << qPrintable(file.name) << "\n" << listing.constData();
            const QString copy = dir.filePath(QStringLiteral("copy_") + file.name);
            const QByteArray out =
                RunTool(dir.path(), QStringLiteral("hpcopy"), {QStringLiteral("-r"), file.name, copy}, &ok);
            ASSERT_TRUE(ok) << out.constData();
            QFile copied(copy);
            ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
            EXPECT_EQ(copied.readAll(), file.data) << qPrintable(file.name);
        }
        RunTool(dir.path(), QStringLiteral("hpumount"), {}, &ok);
    }
}

// hformat's HFS volume, scanned through its master directory block: every
// photo hcopy wrote, the deleted one too, comes back whole in its type folder.
TEST(HfsRealTools, ClassicHfsVolumeFromHformatIsScannedByAllocationBlock)
{
    LoadShippedLists();
    const QByteArray image = fixtureBytes(QStringLiteral("hfs_classic.img"));
    const FixtureManifest manifest = readFixtureManifest(QStringLiteral("hfs_classic.tsv"));
    ASSERT_TRUE(manifest.error.isEmpty()) << qPrintable(manifest.error);
    ASSERT_FALSE(image.isEmpty());
    // As the partition-map walk records an HFS volume: StartSector at
    // allocation block 0, HfsStartSector at the partition.
    const quint16 firstBlockSector = quint16((quint8(image[1024 + 28]) << 8) | quint8(image[1024 + 29]));
    HfsScanRun run;
    const QString path = QStringLiteral("/fake/hfs_classic.img");
    run.source->SetImage(path, image);
    VOLUMEINFO record = HfsRecord(path, quint64(image.size()), FsClassCode::Hfs, firstBlockSector, 0);
    EXPECT_EQ(QThreadScanVolume::GetSectorsPerBlock(record), 1u);
    run.Run(record);
    EXPECT_EQ(run.thread.LastSetupResult(), HfsSetupResult::Ready);
    const QHash<qint64, Find> finds = CollectFinds();
    const QList<PlantedMedia> photos = PhotoMedia();
    int checked = 0;
    for (const auto &row : manifest.rows) {
        const QByteArray data = MediaBytes(row.value(QStringLiteral("source")));
        const qsizetype at = image.indexOf(data);
        ASSERT_GE(at, 0) << qPrintable(row.value(QStringLiteral("name")));
        ASSERT_EQ(at % 512, 0);
        const qint64 sector = at / 512;
        ASSERT_TRUE(finds.contains(sector)) << qPrintable(row.value(QStringLiteral("name")));
        EXPECT_EQ(finds[sector].Size, quint64(data.size()));
        const auto m = std::find_if(photos.begin(), photos.end(),
                                    [&](const PlantedMedia &p) { return p.file == row.value(QStringLiteral("source")); });
        ASSERT_NE(m, photos.end());
        EXPECT_EQ(finds[sector].Folder, m->folder);
        ++checked;
    }
    EXPECT_EQ(checked, 9);
    EXPECT_EQ(finds.size(), 9);
}
