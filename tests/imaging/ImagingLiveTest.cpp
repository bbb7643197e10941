// Images loop devices attached to test images through the real sector reads
// and the real device load. Needs root and losetup; skips itself where they
// are missing.

#include "tests/support/LiveDisks.h"
#include "tests/support/SystemTools.h"
#include "ImagingTestKit.h"
#include "../fs/FsTestSupport.h"

#include "app/DiskImageOpener.h"
#include "device/DeviceList.h"
#include "device/DeviceLoad.h"
#include "device/ReadDeviceSectors.h"
#include "imaging/CopySpan.h"
#include "imaging/ImageCopier.h"
#include "imaging/ImageDestination.h"
#include "platform/linux/LinuxDestinationFs.h"
#include "platform/linux/LinuxPlatform.h"
#include "imaging/QCreateImageThread.h"
#include "results/model/TREEITEM.h"
#include "scan/FoundFileSource.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace imagingtest;

using namespace systemtools;

TEST(ImagingLive, ALoopDeviceIsImagedEndToEnd)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device";
    ASSERT_FALSE(Tool("losetup").isEmpty()) << "losetup is not installed";
    QTemporaryDir dir;
    const QString backing = dir.filePath("card.img");
    const quint64 sectors = 3 * 8192 + 17; // not a whole number of blocks
    const QByteArray data = StampedSectors(sectors);
    {
        QFile f(backing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(data), data.size());
    }
    AttachedLoop loop(backing, {"-r"});
    if (loop.Device().isEmpty())
        GTEST_SKIP() << "no loop device could be attached";
    const QString device = loop.Device();

    std::atomic<bool> abort{false}, busy{false};
    DeviceList devices;
    QCreateImageThread thread(abort, busy, devices);
    ImagingRequest request;
    request.Source.MediaKind = MediaKindCode::BlockStorage;
    request.Source.SetDisplayName(QStringLiteral("LOOP"));
    request.Source.SetDevicePath(device);
    request.Source.SectorSize = 512;
    request.ImagePath = dir.filePath("loop.dmg");
    request.EndSector = sectors;
    QEventLoop wait;
    QObject::connect(&thread, &QThread::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(60000, &wait, &QEventLoop::quit);
    ASSERT_TRUE(thread.StartImaging(request));
    wait.exec();
    loop.Detach();

    ASSERT_EQ(thread.LastEnding(), QCreateImageThread::Ending::Success);
    EXPECT_EQ(thread.LastResult().BadSectorCount, 0u);
    const QByteArray image = ReadWhole(request.ImagePath);
    ASSERT_EQ(image.size(), data.size() + 516);
    EXPECT_TRUE(image.left(data.size()) == data);
    IMAGETRAILER t;
    ASSERT_TRUE(IMAGETRAILER::Decode(image.right(516), &t));
    EXPECT_EQ(t.UnitCount, sectors);
    EXPECT_EQ(devices.Count(), 1);
}

namespace {

// A fresh device list of the loop device alone (no other disk of the
// machine, slow or dying, holds it up) and, in it, the loop device's own row
// and the row of the (last) volume on it; nullptr where there is none.
struct ListedLoop
{
    explicit ListedLoop(const QString &device)
        : Load(DeviceLoad::Run(*livedisks::ServicesOf({device})))
    {
        for (const VOLUMEINFO &r : Load.Devices)
            if (r.DevicePath == device && !r.IsVolume())
                Disk = &r;
        for (const VOLUMEINFO &r : Load.Devices)
            if (Disk && r.ParentNumber == Disk->DeviceNumber)
                Volume = &r;
    }
    const DeviceLoadResult Load;
    const VOLUMEINFO *Disk = nullptr;
    const VOLUMEINFO *Volume = nullptr;
};

constexpr quint64 kStart4k = 256;  // the partition's first 4096-byte sector (1 MiB)
constexpr quint64 kCount4k = 1024; // its length in 4096-byte sectors (4 MiB)

// An 8 MiB disk of 4096-byte sectors: an MBR whose one FAT32-LBA entry counts
// in those sectors, and a FAT volume made with 4096-byte sectors in it.
bool Build4KDisk(const QString &dir, const QString &path)
{
    const QString fs = dir + "/fat4k.fs";
    QFile volume(fs);
    if (!volume.open(QIODevice::WriteOnly) || !volume.resize(qint64(kCount4k * 4096)))
        return false;
    volume.close();
    if (!RunTool(Tool("mkfs.vfat"), {"-S", "4096", "-n", "PHOTOS4K", fs}))
        return false;
    QByteArray disk(8 << 20, '\0');
    disk.replace(qsizetype(kStart4k * 4096), qsizetype(kCount4k * 4096), ReadWhole(fs));
    uchar *entry = reinterpret_cast<uchar *>(disk.data()) + 446;
    entry[4] = 0x0c;
    qToLittleEndian<quint32>(quint32(kStart4k), entry + 8);
    qToLittleEndian<quint32>(quint32(kCount4k), entry + 12);
    disk[510] = char(0x55);
    disk[511] = char(0xAA);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(disk) == disk.size();
}

// Images span of source into path; the image file's bytes, empty on failure.
QByteArray ImageOf(const VOLUMEINFO &source, const QString &path, IMAGETRAILER *trailer)
{
    const CopySpan span = CopySpan::Of(source);
    ImagingRequest request;
    request.Source = source;
    request.ImagePath = path;
    request.StartSector = span.Start;
    request.EndSector = span.End;
    std::atomic<bool> abort{false};
    ImageCopier copier(abort);
    ImageFileWriter writer;
    const bool complete = copier.Run(request, writer).Status == ImageCopier::Outcome::Complete;
    CurrentSectorSource()->Forget(source.DevicePath); // let the loop device go
    if (!complete)
        return {};
    const QByteArray image = ReadWhole(path);
    if (image.size() < 516 || !IMAGETRAILER::Decode(image.right(516), trailer))
        return {};
    return image.left(image.size() - 516);
}

// The partition node of loop device `disk`, added with partx where the
// kernel did not read the table itself; empty when none appears.
QString PartitionNodeOf(const QString &disk)
{
    const QString node = disk + "p1";
    if (!QFileInfo::exists(node) && !Tool("partx").isEmpty())
        RunTool(Tool("partx"), {"-a", disk});
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(node) && clock.elapsed() < 30000)
        QThread::msleep(20);
    return QFileInfo::exists(node) ? node : QString();
}

} // namespace

// A volume of a disk with 4096-byte logical sectors, as the device load lists
// it (counted in the disk's sectors, read through the disk's node) and read
// through its own partition node (where sysfs counts 512-byte units): both
// images hold exactly the partition's bytes, and their trailers say 4096-byte
// sectors and count the 512-byte units.
TEST(ImagingLive, APartitionOfA4KSectorDiskIsImagedWhole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device";
    ASSERT_FALSE(Tool("losetup").isEmpty()) << "losetup is not installed";
    ASSERT_FALSE(Tool("mkfs.vfat").isEmpty()) << "mkfs.vfat is not installed";
    QTemporaryDir dir;
    const QString backing = dir.filePath("disk4k.img");
    ASSERT_TRUE(Build4KDisk(dir.path(), backing));
    const QByteArray partition = ReadWhole(backing).mid(qsizetype(kStart4k * 4096), qsizetype(kCount4k * 4096));
    AttachedLoop loop(backing, {"-r", "--sector-size", "4096", "-P"});
    if (loop.Device().isEmpty())
        GTEST_SKIP() << "needs 4096-byte loop devices: none could be attached";

    const ListedLoop listed(loop.Device());
    const VOLUMEINFO *disk = listed.Disk;
    const VOLUMEINFO *volume = listed.Volume;
    ASSERT_TRUE(disk) << "the loop device is not in the list";
    EXPECT_EQ(disk->SectorSize, 4096u);
    ASSERT_TRUE(volume) << "the partition is not listed";
    EXPECT_EQ(volume->StartSector, kStart4k);
    EXPECT_EQ(volume->SectorCount, kCount4k);
    IMAGETRAILER trailer;
    EXPECT_TRUE(ImageOf(*volume, dir.filePath("through-disk.dmg"), &trailer) == partition);
    EXPECT_EQ(trailer.UnitCount, kCount4k * 8);
    EXPECT_EQ(trailer.SourceSectorSize, 4096u);

    const QString node = PartitionNodeOf(loop.Device());
    if (node.isEmpty())
        GTEST_SKIP() << "no partition node appeared for " << loop.Device().toStdString();
    // What the platform tells of the node: 512-byte units, the disk's sector size.
    const DestinationFs::Location where = LinuxDestinationFs().Locate(node);
    EXPECT_TRUE(where.IsBlockDevice);
    EXPECT_EQ(where.StartSector, kStart4k * 8);
    EXPECT_EQ(where.SectorCount, kCount4k * 8);
    EXPECT_EQ(where.LogicalSectorSize, 4096u);
    // The record of a volume read through its own node counts from its own
    // start in the disk's sectors.
    VOLUMEINFO own = *volume;
    own.SetDevicePath(node);
    own.StartSector = 0;
    own.SectorSize = where.LogicalSectorSize;
    own.SectorCount = where.SectorCount * 512 / where.LogicalSectorSize;
    EXPECT_TRUE(ImageOf(own, dir.filePath("through-node.dmg"), &trailer) == partition);
    EXPECT_EQ(trailer.UnitCount, kCount4k * 8);
    EXPECT_EQ(trailer.SourceSectorSize, 4096u);
}

// The backing file of the loop device being imaged is the source itself:
// answering "Replace" on it would truncate what is being copied. A new file
// beside it is fine, with no "same drive" question.
TEST(ImagingLive, TheBackingFileOfALoopDeviceIsNoDestination)
{
    if (geteuid() != 0 || Tool("losetup").isEmpty())
        GTEST_SKIP() << "needs root and losetup to attach a loop device";
    QTemporaryDir dir;
    const QString backing = dir.filePath("card.img");
    {
        QFile f(backing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(StampedSectors(2048)), 2048 * 512);
    }
    AttachedLoop loop(backing, {"-r"});
    if (loop.Device().isEmpty())
        GTEST_SKIP() << "no loop device could be attached";
    LinuxDestinationFs fs;
    const DestinationFs::Location where = fs.Locate(loop.Device());
    const DestinationFs::Location file = fs.Locate(backing);
    EXPECT_TRUE(where.IsBlockDevice);
    EXPECT_TRUE(where.Stacked);
    ASSERT_TRUE(file.File.IsValid());
    EXPECT_TRUE(where.BackingFiles.contains(file.File));

    VOLUMEINFO source;
    source.MediaKind = MediaKindCode::BlockStorage;
    source.SetDevicePath(loop.Device());
    using V = ImageDestination::Verdict;
    EXPECT_EQ(ImageDestination::Evaluate(fs, backing, source, 0, 2048, 512).Result, V::InsideSource);
    EXPECT_EQ(ImageDestination::Evaluate(fs, dir.filePath("new.dmg"), source, 0, 2048, 512).Result, V::Ok);
}

// A disk image on one loop device and its partition on a second loop device
// of the same file (losetup -o ... --sizelimit ...): a destination on the
// second lies in the bytes the first copies, whatever its file system.
TEST(ImagingLive, ASecondLoopDeviceOverTheCopiedBytesIsInsideTheSource)
{
    if (geteuid() != 0 || Tool("losetup").isEmpty())
        GTEST_SKIP() << "needs root and losetup to attach a loop device";
    QTemporaryDir dir;
    const QString backing = dir.filePath("disk.img");
    {
        QFile f(backing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(StampedSectors(16384)), 16384 * 512);
    }
    AttachedLoop whole(backing, {"-r"});
    AttachedLoop partition(backing, {"-r", "-o", "1048576", "--sizelimit", "4194304"});
    AttachedLoop after(backing, {"-r", "-o", "6291456"});
    if (whole.Device().isEmpty() || partition.Device().isEmpty() || after.Device().isEmpty())
        GTEST_SKIP() << "no loop device could be attached";
    LinuxDestinationFs fs;
    const DestinationFs::Location source = fs.Locate(whole.Device());
    const DestinationFs::Location onPartition = fs.Locate(partition.Device());
    const DestinationFs::Location onAfter = fs.Locate(after.Device());
    ASSERT_EQ(onPartition.BackingSpans.size(), 1);
    EXPECT_EQ(onPartition.BackingSpans[0].Offset, 1048576u);
    EXPECT_EQ(onPartition.BackingSpans[0].Length, 4194304u);
    using V = ImageDestination::Verdict;
    EXPECT_EQ(ImageDestination::Place(onPartition, source, 0, 16384, 512), V::InsideSource);
    EXPECT_EQ(ImageDestination::Place(onPartition, source, 0, 2048, 512), V::SameDisk) << "the table before it";
    EXPECT_EQ(ImageDestination::Place(onAfter, source, 0, 4096, 512), V::SameDisk);
    EXPECT_EQ(ImageDestination::Place(onAfter, onPartition, 0, 8192, 512), V::SameDisk);
}

// An opened image file attached with losetup (read-write or -r) and its
// exFAT file system mounted from the loop device through FUSE: Create Image of
// the image file into that file system would write into the file being
// copied, and is refused as the recovery refuses it. A folder beside the
// image file is fine.
TEST(ImagingLive, AnImageFileIsNotImagedIntoItsOwnMountedFileSystem)
{
    if (geteuid() != 0 || Tool("losetup").isEmpty())
        GTEST_SKIP() << "needs root and losetup to attach a loop device";
    for (const char *tool : {"mkfs.exfat", "mount.exfat-fuse", "umount"})
        ASSERT_FALSE(Tool(tool).isEmpty()) << tool << " is not installed";
    QTemporaryDir dir;
    const QString image = dir.filePath("disk.dmg");
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(8 << 20));
    }
    ASSERT_TRUE(RunTool(Tool("mkfs.exfat"), {image}));
    VOLUMEINFO source;
    source.MediaKind = MediaKindCode::ImageFixedDisk;
    source.SetDevicePath(image);
    source.SectorSize = 512;
    const QString mountPoint = dir.filePath("in");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    using V = ImageDestination::Verdict;
    for (const QStringList &options : {QStringList{}, QStringList{"-r"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        AttachedLoop loop(image, options);
        if (loop.Device().isEmpty())
            GTEST_SKIP() << "no loop device could be attached";
        const QStringList readOnly = options.isEmpty() ? QStringList{} : QStringList{"-o", "ro"};
        ASSERT_TRUE(RunTool(Tool("mount.exfat-fuse"), readOnly + QStringList{loop.Device(), mountPoint}))
            << "cannot mount the image's exFAT volume through FUSE";
        LinuxDestinationFs fs;
        const V inside = ImageDestination::Evaluate(fs, mountPoint + "/copy.dmg", source, 0, 2048, 512).Result;
        const V beside = ImageDestination::Evaluate(fs, dir.filePath("copy.dmg"), source, 0, 2048, 512).Result;
        // The loop device itself as the source was refused already.
        VOLUMEINFO loopSource = source;
        loopSource.MediaKind = MediaKindCode::BlockStorage;
        loopSource.SetDevicePath(loop.Device());
        const V throughLoop = ImageDestination::Evaluate(fs, mountPoint + "/copy.dmg", loopSource, 0, 2048, 512).Result;
        RunTool(Tool("umount"), {mountPoint});
        EXPECT_EQ(inside, V::InsideSource);
        EXPECT_EQ(beside, V::Ok);
        EXPECT_EQ(throughLoop, V::InsideSource);
    }
}

namespace {

// The files a reader finds on `volume` scanned as "Scan Now" scans it, by
// name, with the bytes the reader gives for them.
QHash<QString, QByteArray> ScannedFiles(const VOLUMEINFO &volume)
{
    ScanSession session;
    for (const USERHEADER &h : fstest::ScanList())
        session.Store().CheckedHeaderList << std::make_shared<USERHEADER>(h);
    session.SetVolume(std::make_shared<VOLUMEINFO>(volume));
    session.Model().ResetForScan();
    session.SetRange(volume.StartSector, volume.StartSector + volume.SectorCount);
    QHash<QString, QByteArray> files;
    VolumeScanner *scanner = session.VolumeScannerFor(volume.FsClass);
    if (!scanner)
        return files;
    scanner->StartScan();
    scanner->wait(120000);
    const std::shared_ptr<const FoundFileSource> source = session.FilesOf(volume.FsClass);
    QList<TREEITEM *> items;
    {
        QMutexLocker lock(&session.Store().ModelMutex);
        items = session.Store().ItemHash.values();
    }
    for (TREEITEM *item : items) {
        if (!source || item->Record->IsFolder() || item->Record->FoundBySignature)
            continue;
        QByteArray &bytes = files[item->Record->Name];
        source->Read(*item->Record, [&](const char *data, qint64 n) { bytes.append(data, n); return true; }, {});
    }
    session.ReleaseWorkers();
    return files;
}

} // namespace

// A copy of a partition of a drive with 4096-byte sectors (a FAT16 volume
// made with those sectors, no partition table) attached with losetup in
// 512-byte sectors: the device load lists its volume whole in the loop
// device's sectors, and "Scan Now" on it finds every file, live and
// deleted, whole. Imaged, the volume's image holds all its bytes; its
// trailer counts them in 512-byte units of the source's 512-byte sectors,
// and opened again it is that volume over the same bytes.
TEST(ImagingLive, AVolumeOf4096ByteSectorsOnA512ByteLoopDeviceIsListedScannedAndImagedWhole)
{
    if (geteuid() != 0 || Tool("losetup").isEmpty())
        GTEST_SKIP() << "needs root and losetup to attach a loop device";
    const QString fixture = fixturePath(QStringLiteral("fat16_4k.img"));
    const QByteArray bytes = ReadWhole(fixture);
    ASSERT_EQ(bytes.size(), 20 << 20);
    AttachedLoop loop(fixture, {"-r"});
    if (loop.Device().isEmpty())
        GTEST_SKIP() << "no loop device could be attached";

    const ListedLoop listed(loop.Device());
    const VOLUMEINFO *disk = listed.Disk;
    const VOLUMEINFO *volume = listed.Volume;
    ASSERT_TRUE(disk) << "the loop device is not in the list";
    EXPECT_EQ(disk->SectorSize, 512u);
    ASSERT_TRUE(volume) << "the volume is not listed";
    EXPECT_EQ(volume->FsClass, FsClassCode::Fat);
    EXPECT_EQ(volume->SectorSize, 512u);
    EXPECT_EQ(volume->StartSector, 0u);
    EXPECT_EQ(volume->SectorCount, quint64(bytes.size()) / 512);

    const QHash<QString, QByteArray> found = ScannedFiles(*volume);
    int checked = 0;
    for (const FixtureVolumeEntry &want : fixtureVolumeEntries(QStringLiteral("fat16_4k.tsv"))) {
        if (want.isFolder)
            continue;
        SCOPED_TRACE(want.path.toStdString());
        // A deleted short name has lost its first letter.
        const QString name = want.path.section(QLatin1Char('/'), -1);
        QByteArray data = found.value(name);
        for (auto f = found.begin(); data.isEmpty() && want.deleted && f != found.end(); ++f)
            if (f.key().mid(1) == name.mid(1))
                data = f.value();
        EXPECT_TRUE(data == fstest::MediaBytes(want.source)) << data.size() << " bytes";
        ++checked;
    }
    EXPECT_EQ(checked, 6);

    QTemporaryDir dir;
    IMAGETRAILER trailer;
    const QString imagePath = dir.filePath("photos.dmg");
    EXPECT_TRUE(ImageOf(*volume, imagePath, &trailer) == bytes);
    loop.Detach();
    EXPECT_EQ(trailer.UnitCount, quint64(bytes.size()) / 512);
    EXPECT_EQ(trailer.SourceSectorSize, 512u);
    EXPECT_EQ(trailer.FsClassCode, quint8(FsClassCode::Fat));
    VOLUMEINFO opened;
    ASSERT_EQ(DiskImageOpener::ReadImageRecord(imagePath, &opened), DiskImageOpener::Outcome::Accepted);
    EXPECT_EQ(opened.FsClass, FsClassCode::Fat);
    EXPECT_EQ(opened.SizeBytes, quint64(bytes.size()));
}
