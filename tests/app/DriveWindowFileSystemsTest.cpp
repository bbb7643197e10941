// What the drive window shows on disks without a partition map, as the
// platform's own answers describe them: the Linux tool answers (sysfs and
// libblkid) over a made-up sysfs tree whose device nodes are image files. A
// classic HFS medium made by hformat is an HFS volume scanned by allocation
// block; a zeroed or random-filled disk has no volume at all, and its own
// row still scans it raw.

#include "DriveWindowFixture.h"
#include "ModalWatcher.h"
#include "RecordingResultsLink.h"

#include "app/QRemovableRecovery.h"
#include "device/DeviceLoad.h"
#include "device/ScopedSectorSource.h"
#include "platform/DiskServices.h"
#include "platform/fake/FakeDiskArrivalMonitor.h"
#include "platform/fake/FakeDiskEnumerator.h"
#include "platform/fake/FakeSectorSource.h"
#include "platform/fake/FakeVolumeNameSource.h"
#include "platform/linux/LinuxDiskToolAnswers.h"
#include "results/model/TREEITEM.h"
#include "results/window/ScanResults.h"
#include "results/window/ScanResultsLink.h"
#include "scan/HeaderFile.h"
#include "tests/platform/linux/SysfsTree.h"
#include "tests/results/window/WindowTestSupport.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include "PhotoTestPaths.h"

namespace {

constexpr int kDiskBytes = 4 * 1024 * 1024;

struct Disk
{
    const char *name;  // kernel name of the loop device
    const char *model; // what the disk's row is called
    QByteArray bytes;
};

class DriveWindowFileSystems : public DriveWindowFixture
{
protected:
    void SetUp() override
    {
        DriveWindowFixture::SetUp();
        QByteArray random(kDiskBytes, '\0');
        QRandomGenerator generator(27);
        generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        disks = {
            {"loop5", "hfs_classic.img", fixtureBytes(QStringLiteral("hfs_classic.img"))},
            {"loop6", "zeroed.img", QByteArray(kDiskBytes, '\0')},
            {"loop7", "random.img", random},
            {"loop8", "fat12.img", fixtureBytes(QStringLiteral("fat12.img"))},
            {"loop9", "fat16.img", fixtureBytes(QStringLiteral("fat16.img"))},
            {"loop10", "fat12-unsigned.img", WithoutBootSignature(fixtureBytes(QStringLiteral("fat12.img")))},
            {"loop11", "fat16-unsigned.img", WithoutBootSignature(fixtureBytes(QStringLiteral("fat16.img")))},
        };
        const QString sys = dir.filePath(QStringLiteral("sys"));
        const QString dev = dir.filePath(QStringLiteral("dev"));
        QDir().mkpath(dev);
        auto enumerator = std::make_unique<FakeDiskEnumerator>();
        int minor = 5;
        for (const Disk &d : disks) {
            ASSERT_FALSE(d.bytes.isEmpty()) << d.name;
            const QString name = QString::fromLatin1(d.name);
            WriteAttribute(sys, QStringLiteral("block/%1/size").arg(name), QByteArray::number(d.bytes.size() / 512));
            WriteAttribute(sys, QStringLiteral("block/%1/dev").arg(name), "7:" + QByteArray::number(minor++));
            WriteAttribute(sys, QStringLiteral("block/%1/removable").arg(name), "0");
            QFile node(dev + QLatin1Char('/') + name);
            ASSERT_TRUE(node.open(QIODevice::WriteOnly));
            ASSERT_EQ(node.write(d.bytes), d.bytes.size());
            sectors->SetImage(QStringLiteral("/dev/") + name, d.bytes);
            // The tools read the disk through the node they are given; the
            // program lets them only where its read gate opens that node.
            sectors->SetImage(node.fileName(), d.bytes);
            WholeMedium m;
            m.BsdName = name;
            m.RegistryName = QString::fromLatin1(d.model) + QStringLiteral(" Media");
            m.HasSize = true;
            m.SizeBytes = quint64(d.bytes.size());
            m.MediaKind = 1;
            m.BlockSize = 512;
            enumerator->Media.append(m);
        }
        DiskServices services(std::move(enumerator), std::make_unique<LinuxDiskToolAnswers>(sys, dev, [] {
                                  return QString();
                              }),
                              std::make_unique<FakeVolumeNameSource>(), std::make_unique<FakeDiskArrivalMonitor>());
        DeviceLoad::Install(DeviceLoad::Run(services));
    }

    // A volume whose sector 0 lacks its boot signature: the walk leaves it
    // to the tools' answers (libblkid still names FAT12 and FAT16).
    static QByteArray WithoutBootSignature(QByteArray bytes)
    {
        if (bytes.size() >= 512)
            bytes.replace(510, 2, QByteArray(2, '\0'));
        return bytes;
    }

    // The file types the program ships, which a scan from the drive window
    // looks for.
    static void LoadShippedTypes()
    {
        const QString share = QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME));
        ASSERT_TRUE(HeaderFile::LoadLists(GlobalApp::Instance().Store(), share + QStringLiteral("/HeaderFile.cfg"),
                                          QString()));
    }

    void Choose(PhotoRecoveryWindow &w, const QString &name)
    {
        QTreeWidgetItem *row = Row(w.DriveTreeWidget, name);
        ASSERT_NE(row, nullptr) << qPrintable(name);
        w.DriveTreeWidget->setCurrentItem(row);
        row->setSelected(true);
        w.GetDriveForRecovery(row, 0);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeSectorSource> sectors = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{sectors};
    QList<Disk> disks;
};

} // namespace

TEST_F(DriveWindowFileSystems, EachDiskShowsTheVolumesItHoldsAndNoOther)
{
    PhotoRecoveryWindow w;
    w.show();
    w.LoadDrivePage();
    struct Expected
    {
        const char *disk;
        QStringList volumes; // name and file-system column of each volume row
    };
    const Expected expected[] = {
        {"hfs_classic.img Media", {QStringLiteral("Fixture HFS|  HFS")}},
        {"zeroed.img Media", {}},
        {"random.img Media", {}},
        // A FAT12 floppy and a FAT16 disk carry their own tags, never FAT32's.
        {"fat12.img Media", {QStringLiteral("FIXFAT12|  FAT")}},
        {"fat16.img Media", {QStringLiteral("FIXFAT16|  FAT16")}},
        {"fat12-unsigned.img Media", {QStringLiteral("FIXFAT12|  FAT")}},
        {"fat16-unsigned.img Media", {QStringLiteral("FIXFAT16|  FAT16")}},
    };
    ASSERT_EQ(w.DriveTreeWidget->topLevelItemCount(), 7);
    for (const Expected &e : expected) {
        QTreeWidgetItem *disk = Row(w.DriveTreeWidget, QString::fromLatin1(e.disk));
        ASSERT_NE(disk, nullptr) << e.disk;
        QStringList volumes;
        for (int i = 0; i < disk->childCount(); ++i)
            volumes << disk->child(i)->text(0) + QLatin1Char('|') + disk->child(i)->text(3);
        EXPECT_EQ(volumes.join(QLatin1Char(',')).toStdString(), e.volumes.join(QLatin1Char(',')).toStdString())
            << e.disk;
    }

    // The HFS volume starts at its first allocation block (read from its
    // master directory block) and counts 512-byte blocks.
    const QByteArray &hfs = disks[0].bytes;
    const quint16 firstBlock = quint16((quint8(hfs[1024 + 28]) << 8) | quint8(hfs[1024 + 29]));
    VolumeRef volume;
    for (const VolumeRef &r : g_DeviceList.Records())
        if (r->ParentNumber != 0 && r->DevicePath.endsWith(QLatin1String("/loop5")))
            volume = r;
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->FsClass, FsClassCode::Hfs);
    EXPECT_EQ(volume->FsTag.toStdString(), "HFS");
    EXPECT_EQ(volume->StartSector, firstBlock);

    // A disk without a file system is still scanned raw from its own row.
    RecordingResultsLink link;
    ModalWatcher watcher;
    w.RemovableSheet()->hide();
    for (const char *name : {"zeroed.img Media", "random.img Media"}) {
        link.calls.clear();
        w.show();
        Choose(w, QString::fromLatin1(name));
        w.StartScanOnDrive();
        ASSERT_FALSE(link.calls.isEmpty()) << name;
        EXPECT_EQ(link.calls.last(), QStringLiteral("StartScanOnVolume 0 %1").arg(kDiskBytes / 512)) << name;
        EXPECT_EQ(link.volume->ParentNumber, 0u) << name;
    }
}

// Scan Now on the HFS row runs the block scan of the volume, which finds every
// photo hcopy wrote, the deleted one too.
TEST_F(DriveWindowFileSystems, ScanNowOnTheHfsRowRunsTheBlockScan)
{
    GlobalApp &app = GlobalApp::Instance();
    ASSERT_NO_FATAL_FAILURE(LoadShippedTypes());
    ScanResultsLink link;
    ResultsWindowLink::Install(&link);
    windowtest::ModalResponder responder;
    {
        PhotoRecoveryWindow w;
        w.show();
        w.LoadDrivePage();
        w.RemovableSheet()->hide();
        Choose(w, QStringLiteral("Fixture HFS"));
        EXPECT_EQ(app.ScanRange[0], 0u);
        w.ScanNowButton->click();
        ScanResults *results = link.Window();
        ASSERT_NE(results, nullptr);
        ASSERT_TRUE(windowtest::WaitFor([&] { return results->ResultsFrame->isVisible() && !app.WorkerBusy; }));
        const FixtureManifest manifest = readFixtureManifest(QStringLiteral("hfs_classic.tsv"));
        ASSERT_TRUE(manifest.error.isEmpty());
        QStringList found;
        {
            QMutexLocker lock(&app.ModelMutex);
            for (TREEITEM *item : std::as_const(app.ItemHash))
                if (item->Record->IsFile())
                    found << item->Record->Name;
        }
        EXPECT_EQ(found.size(), manifest.rows.size()) << qPrintable(found.join(QLatin1Char(' ')));
    }
    ResultsWindowLink::Install(nullptr);
    delete link.Window();
}

// The results window's header names the file system by the volume's tag: a
// FAT12 floppy is "FAT" and a FAT16 disk "FAT16", in the drive information
// of the scan pane and of the results.
TEST_F(DriveWindowFileSystems, ResultsHeaderNamesTheFatKindOfTheVolume)
{
    GlobalApp &app = GlobalApp::Instance();
    ASSERT_NO_FATAL_FAILURE(LoadShippedTypes());
    ScanResultsLink link;
    ResultsWindowLink::Install(&link);
    windowtest::ModalResponder responder;
    const struct
    {
        const char *disk;
        const char *fileSystem;
    } cases[] = {{"fat12.img Media", "FAT"}, {"fat16.img Media", "FAT16"}};
    {
        PhotoRecoveryWindow w;
        w.show();
        w.LoadDrivePage();
        w.RemovableSheet()->hide();
        for (const auto &c : cases) {
            SCOPED_TRACE(c.disk);
            QTreeWidgetItem *disk = Row(w.DriveTreeWidget, QString::fromLatin1(c.disk));
            ASSERT_NE(disk, nullptr);
            ASSERT_EQ(disk->childCount(), 1);
            w.show();
            w.DriveTreeWidget->setCurrentItem(disk->child(0));
            disk->child(0)->setSelected(true);
            w.GetDriveForRecovery(disk->child(0), 0);
            w.ScanNowButton->click();
            ScanResults *results = link.Window();
            ASSERT_NE(results, nullptr);
            ASSERT_TRUE(windowtest::WaitFor([&] { return results->ResultsFrame->isVisible() && !app.WorkerBusy; }));
            const QString tail = QStringLiteral(", File System: ") + QString::fromLatin1(c.fileSystem);
            EXPECT_TRUE(results->DriveDetailsText.endsWith(tail)) << results->DriveDetailsText.toStdString();
            EXPECT_TRUE(results->DriveInfoLine->text().endsWith(tail)) << results->DriveInfoLine->text().toStdString();
            results->hide();
        }
    }
    ResultsWindowLink::Install(nullptr);
    delete link.Window();
}
