#include "app/ImageScanSource.h"
#include "ResumeTestImages.h"

#include "../fs/FsTestSupport.h"

#include "results/model/TREEITEM.h"
#include "scan/FoundFileSource.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

VOLUMEINFO Disk(const QString &path)
{
    VOLUMEINFO disk;
    disk.SetDevicePath(path);
    disk.MediaKind = MediaKindCode::BlockStorage;
    disk.SectorSize = 512;
    return disk;
}

// Name, size and content of every file a FAT scan of `volume` finds.
QStringList FatFinds(const VolumeRef &volume)
{
    ScanSession session;
    for (const USERHEADER &h : fstest::ScanList())
        session.Store().CheckedHeaderList << std::make_shared<USERHEADER>(h);
    session.SetVolume(volume);
    session.Model().ResetForScan();
    session.SetRange(volume->StartSector, volume->StartSector + volume->SectorCount);
    VolumeScanner *scanner = session.VolumeScannerFor(FsClassCode::Fat);
    EXPECT_NE(scanner, nullptr);
    if (!scanner)
        return {};
    scanner->StartScan();
    EXPECT_TRUE(scanner->wait(120000));
    const std::shared_ptr<const FoundFileSource> files = session.FilesOf(FsClassCode::Fat);
    QList<TREEITEM *> items;
    {
        QMutexLocker lock(&session.Store().ModelMutex);
        items = session.Store().ItemHash.values();
    }
    QStringList finds;
    for (TREEITEM *item : items) {
        if (item->Record->IsFolder())
            continue;
        QByteArray data;
        files->Read(*item->Record, [&](const char *p, qint64 n) { data.append(p, n); return true; }, {});
        finds << item->Record->Name + " " + QString::number(item->Record->Size) + " "
                     + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    }
    finds.sort();
    return finds;
}

} // namespace

TEST(ImageScanSourceTest, ReplacesTheListWithTheImageAndItsVolumes)
{
    QTemporaryDir dir;
    const QString gpt = dir.path() + "/gpt_disk.dmg";
    const QString mbr = dir.path() + "/mbr_disk.dmg";
    if (!ResumeTestImages::FixtureAsImage("gpt_disk.img", gpt, MediaKindCode::ImageRemovableDisk)
        || !ResumeTestImages::FixtureAsImage("mbr_disk.img", mbr, MediaKindCode::ImageFixedDisk))
        GTEST_SKIP() << "no fixture disks here";
    DeviceList list;
    const quint32 sda = list.Append(Disk("/dev/sda"))->DeviceNumber;
    using Listing = ImageScanSource::Listing;

    // A refused file leaves the list alone.
    const QString foreign = dir.path() + "/foreign.dmg";
    WriteImageFile(foreign, QByteArray(1024, 0), IMAGETRAILER());
    EXPECT_EQ(ImageScanSource::ReplaceDeviceList(list, foreign, Listing::WithVolumes, "T").Outcome,
              DiskImageOpener::Outcome::ForeignImage);
    EXPECT_EQ(ImageScanSource::ReplaceDeviceList(list, dir.path() + "/pipe.dmg", Listing::WithVolumes, "T").Outcome,
              DiskImageOpener::Outcome::UndefinedFormat);
    EXPECT_EQ(list.Count(), 1);

    // The image comes first; numbers go on counting (the count is shared
    // with the machine's device list, whose numbers it must not repeat).
    ImageScanSource::Result r = ImageScanSource::ReplaceDeviceList(list, gpt, Listing::WithVolumes, "T");
    ASSERT_EQ(r.Outcome, DiskImageOpener::Outcome::Accepted);
    EXPECT_GT(r.Image->DeviceNumber, sda);
    QList<VolumeRef> records = list.Records();
    ASSERT_EQ(records.size(), 3); // the image and its FAT16 and exFAT volumes
    EXPECT_EQ(records[0], r.Image);
    EXPECT_EQ(records[1]->ParentNumber, r.Image->DeviceNumber);
    EXPECT_EQ(records[1]->DeviceNumber, r.Image->DeviceNumber + 1);
    EXPECT_EQ(records[2]->FsClass, FsClassCode::ExFat);
    EXPECT_EQ(g_NextDeviceNumber.load(), records[2]->DeviceNumber + 1);

    // A second image replaces the first; as a whole it comes without volumes.
    r = ImageScanSource::ReplaceDeviceList(list, mbr, Listing::ImageOnly, "T");
    ASSERT_EQ(r.Outcome, DiskImageOpener::Outcome::Accepted);
    EXPECT_GT(r.Image->DeviceNumber, records[2]->DeviceNumber);
    EXPECT_EQ(list.Count(), 1);
    r = ImageScanSource::ReplaceDeviceList(list, mbr, Listing::WithVolumes, "T");
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(ImageScanSource::FindVolume(list, mbr, 0), nullptr); // no volume starts at sector 0
    for (const FixturePartition &p : fixturePartitions("mbr_disk.tsv")) {
        if (p.fs != QLatin1String("extended")) {
            EXPECT_NE(ImageScanSource::FindVolume(list, mbr, quint64(p.start)), nullptr) << p.index;
        }
    }

    // iPod disks are listed as a whole: the window does not list their volumes.
    const QString ipod = dir.path() + "/ipod.dmg";
    ASSERT_TRUE(ResumeTestImages::FixtureAsImage("gpt_disk.img", ipod, MediaKindCode::ImageIpodDisk));
    ImageScanSource::ReplaceDeviceList(list, ipod, Listing::WithVolumes, "T");
    EXPECT_EQ(list.Count(), 1);
}

TEST(ImageScanSourceTest, RangeOfAWholeImageIsItsData)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/volume.dmg";
    // The trailer claims 100 sectors; only 8 lie in front of it.
    WriteImageFile(path, QByteArray(4096, 0), MakeTrailer(MediaKindCode::ImageVolume, 100));
    quint64 end = 0;
    ASSERT_TRUE(ImageScanSource::ImageRange(path, &end));
    EXPECT_EQ(end, 8u);
    const QString be = dir.path() + "/be.dmg";
    WriteImageFile(be, QByteArray(8192, 0), MakeTrailer(MediaKindCode::ImageFixedDisk, 16, 512, 0));
    ASSERT_TRUE(ImageScanSource::ImageRange(be, &end));
    EXPECT_EQ(end, 16u);
    EXPECT_FALSE(ImageScanSource::ImageRange(dir.path() + "/none.dmg", &end));
}

TEST(ImageScanSourceTest, AVolumeOfAnImageScansToTheFindsOfTheDisksVolume)
{
    QTemporaryDir dir;
    const QString image = dir.path() + "/mbr_disk.dmg";
    if (!ResumeTestImages::FixtureAsImage("mbr_disk.img", image, MediaKindCode::ImageFixedDisk))
        GTEST_SKIP() << "no fixture disks here";
    FixturePartition fat32;
    for (const FixturePartition &p : fixturePartitions("mbr_disk.tsv"))
        if (p.index == 1)
            fat32 = p;
    ASSERT_EQ(fat32.fs, "fat32");

    DeviceList list;
    ASSERT_EQ(ImageScanSource::ReplaceDeviceList(list, image, ImageScanSource::Listing::WithVolumes, "T").Outcome,
              DiskImageOpener::Outcome::Accepted);
    const VolumeRef volume = ImageScanSource::FindVolume(list, image, quint64(fat32.start));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->FsClass, FsClassCode::Fat);
    EXPECT_EQ(volume->SectorCount, quint64(fat32.sectors));

    // The same partition of the fixture disk, described by hand.
    auto disk = std::make_shared<VOLUMEINFO>();
    disk->SetDevicePath(fixturePath("mbr_disk.img"));
    disk->FsClass = FsClassCode::Fat;
    disk->SectorSize = 512;
    disk->StartSector = quint64(fat32.start);
    disk->SectorCount = quint64(fat32.sectors);

    const QStringList fromImage = FatFinds(volume);
    EXPECT_FALSE(fromImage.isEmpty());
    EXPECT_EQ(fromImage, FatFinds(disk));
}

// "Open Disk Image" on an image of a card that is one FAT volume of
// 4096-byte sectors, no partition table (a copy of a partition of a drive
// with such sectors, imaged in 512-byte ones): its volume is listed whole and
// scans to every file, live and deleted, with the same bytes as the volume
// read in its own sectors.
TEST(ImageScanSourceTest, AVolumeOf4096ByteSectorsInAnImageIsListedWholeAndScansAlike)
{
    QTemporaryDir dir;
    const QString image = dir.path() + "/card4k.dmg";
    if (!ResumeTestImages::FixtureAsImage("fat16_4k.img", image, MediaKindCode::ImageRemovableDisk))
        GTEST_SKIP() << "no fixture volumes here";
    const quint64 bytes = quint64(QFileInfo(fixturePath("fat16_4k.img")).size());
    DeviceList list;
    ASSERT_EQ(ImageScanSource::ReplaceDeviceList(list, image, ImageScanSource::Listing::WithVolumes, "T").Outcome,
              DiskImageOpener::Outcome::Accepted);
    const VolumeRef volume = ImageScanSource::FindVolume(list, image, 0);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->FsClass, FsClassCode::Fat);
    EXPECT_EQ(volume->SectorSize, 512u);
    EXPECT_EQ(volume->SectorCount, bytes / 512);

    auto own = std::make_shared<VOLUMEINFO>();
    own->SetDevicePath(fixturePath("fat16_4k.img"));
    own->FsClass = FsClassCode::Fat;
    own->SectorSize = 4096;
    own->SectorCount = bytes / 4096;
    const QStringList fromImage = FatFinds(volume);
    int listed = 0;
    for (const FixtureVolumeEntry &e : fixtureVolumeEntries("fat16_4k.tsv")) {
        if (e.isFolder)
            continue;
        // A deleted short name has lost its first letter.
        const QString name = e.path.section('/', -1);
        const QString tail = QStringLiteral(" %1 %2").arg(e.size).arg(QString::fromLatin1(
            QCryptographicHash::hash(fstest::MediaBytes(e.source), QCryptographicHash::Sha1).toHex()));
        for (const QString &find : fromImage)
            if (find.endsWith(tail) && (find == name + tail || (e.deleted && find.mid(1) == name.mid(1) + tail)))
                ++listed;
    }
    EXPECT_EQ(listed, 6) << fromImage.join('\n').toStdString();
    EXPECT_EQ(fromImage.join('\n').toStdString(), FatFinds(own).join('\n').toStdString());
}
