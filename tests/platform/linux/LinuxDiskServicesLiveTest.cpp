// Runs the device load and the disk watch on this machine's own disks. The
// parts that attach a loop device need root and a loop driver and skip
// themselves where those are missing.

#include "tests/support/LiveDisks.h"
#include "tests/support/SystemTools.h"
#include "tests/support/WaitFor.h"
#include "device/DeviceLoad.h"
#include "device/DiskSurvey.h"
#include "device/DriveInsertEjectInfo.h"
#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"
#include "device/QAutoRefreshDriveThread.h"
#include "platform/DiskServices.h"
#include "platform/linux/LinuxDiskArrivalMonitor.h"
#include "platform/linux/LinuxDiskEnumerator.h"
#include "platform/linux/LinuxDiskToolAnswers.h"
#include "platform/linux/LinuxVolumeNameSource.h"
#include "platform/linux/FileSectorSource.h"
#include "platform/linux/LinuxPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace systemtools;

namespace {

// Counts the drive list's reload notices for the life of the object.
struct DriveRefreshes
{
    int count = 0;
    QObject receiver;

    DriveRefreshes()
    {
        QObject::connect(&DriveInsertEjectInfo::Instance(), &DriveInsertEjectInfo::OnDriveRefresh, &receiver,
                         [this] { ++count; });
    }
    // Runs the event loop until count notices came or ms went by.
    bool WaitFor(int wanted, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (count < wanted && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return count >= wanted;
    }
};

// An image with an MBR and one FAT16 partition at sector 2048, attached
// read-only to a free loop device for the life of the object (a loop device
// a killed run left is detached by the next: AttachedLoop).
class AttachedImage
{
public:
    // Empty when the image cannot be made or attached; `why` says why.
    explicit AttachedImage(QString *why)
    {
        if (geteuid() != 0) {
            *why = "needs root to attach a loop device";
            return;
        }
        for (const char *tool : {"losetup", "sfdisk", "mkfs.vfat"})
            if (Tool(tool).isEmpty()) {
                *why = QString("%1 not installed").arg(tool);
                return;
            }
        m_image = m_dir.filePath("live card.img");
        const QString fs = m_dir.filePath("fat.fs");
        QFile image(m_image), volume(fs);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(24 * 1024 * 1024) || !volume.open(QIODevice::WriteOnly)
            || !volume.resize(16 * 1024 * 1024)) {
            *why = "cannot make the image files";
            return;
        }
        image.close();
        volume.close();
        if (!RunTool(Tool("sfdisk"), {"-q", m_image}, nullptr, "label: dos\nstart=2048, size=32768, type=6\n")
            || !RunTool(Tool("mkfs.vfat"), {"-F", "16", "-s", "4", "-n", "LIVECARD", fs}) || !CopyVolume(fs)) {
            *why = "cannot build the image";
            return;
        }
        m_loop = std::make_unique<AttachedLoop>(m_image, QStringList{"-r"});
        if (m_loop->Device().isEmpty())
            *why = "no loop device could be attached (no loop driver, or none free)";
    }

    void Detach()
    {
        if (m_loop)
            m_loop->Detach();
    }

    QString Device() const { return m_loop ? m_loop->Device() : QString(); }
    const QString &ImagePath() const { return m_image; }

private:
    bool CopyVolume(const QString &fs)
    {
        QFile in(fs), out(m_image);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite) || !out.seek(2048 * 512))
            return false;
        return out.write(in.readAll()) == 16 * 1024 * 1024;
    }

    QTemporaryDir m_dir;
    QString m_image;
    std::unique_ptr<AttachedLoop> m_loop;
};

// The machine's own list of media, keeping the last one it gave: the disks
// a load worked from.
class RecordingEnumerator : public DiskEnumerator
{
public:
    QList<WholeMedium> WholeMedia() override
    {
        Last = m_machine.WholeMedia();
        return Last;
    }
    QList<WholeMedium> Last;

private:
    LinuxDiskEnumerator m_machine;
};

// What is wrong with a load, held against the listing it worked from; empty
// when nothing is. disks: the whole disks it lists.
QStringList LoadProblems(const DeviceLoadResult &result, const QList<WholeMedium> &listing, int *disks)
{
    QStringList problems;
    *disks = 0;
    for (const VOLUMEINFO &r : result.Devices) {
        if (!r.DevicePath.startsWith("/dev/") || r.DevicePath.startsWith("/dev/ram")
            || r.DevicePath.startsWith("/dev/zram"))
            problems << r.DevicePath + ": no disk of ours";
        if (r.IsVolume())
            continue;
        ++*disks;
        if (r.SizeBytes == 0 || r.SectorSize < 512)
            problems << QString("%1: %2 bytes in sectors of %3").arg(r.DevicePath).arg(r.SizeBytes).arg(r.SectorSize);
    }
    int listed = 0;
    for (const WholeMedium &m : listing)
        listed += m.HasSize && m.SizeBytes > 0 && m.MediaKind != 4 ? 1 : 0;
    if (*disks != listed)
        problems << QString("%1 disks of %2 listed").arg(*disks).arg(listed);
    return problems;
}

// A load of the machine's disks as the program makes it, made again while
// `device`'s listing is not in (its listing then comes in late and the next
// load shows it, as the program's next load does), a few times at most.
// Each load waits for slow disks as the drive window's does, so none is held
// up by another disk, whatever the machine holds. The load that lists
// `device` whole, or the last one.
DeviceLoadResult LoadListing(const std::shared_ptr<DiskServices> &services, const QString &device,
                             const std::function<void(const DeviceLoadResult &)> &eachLoad = {})
{
    DeviceLoadWait wait;
    wait.PatienceMs = DeviceLoad::Patience();
    DeviceLoadResult result;
    for (int load = 0; load < 20; ++load) {
        result = DeviceLoad::Run(services, wait);
        if (eachLoad)
            eachLoad(result);
        for (const VOLUMEINFO &r : result.Devices)
            if (r.DevicePath == device && !r.IsVolume() && !r.ListingPending)
                return result;
        DiskSurvey::Instance().WaitUntilIdle(3000);
    }
    return result;
}

// A load lists every disk of the system's listing it worked from, whatever
// the other programs attach meanwhile (a disk that goes between its listing
// and the questions about it is still listed), each with a size, and the
// image this test attached with its volume. Only that image is read: the
// machine's other disks, slow, dying or busy as they may be, are listed from
// what the system says of them, as disks the program cannot open.
TEST(LinuxDiskServicesLive, ALoadListsTheMachinesDisks)
{
    QString why;
    AttachedImage image(&why);
    if (image.Device().isEmpty())
        GTEST_SKIP() << why.toStdString();
    const livedisks::ReadingOnly reading({image.Device()});
    auto recording = std::make_unique<RecordingEnumerator>();
    RecordingEnumerator &listing = *recording;
    const auto services =
        std::make_shared<DiskServices>(std::move(recording), std::make_unique<LinuxDiskToolAnswers>(),
                                       std::make_unique<LinuxVolumeNameSource>(), std::make_unique<LinuxDiskArrivalMonitor>());
    const DeviceLoadResult result = LoadListing(services, image.Device(), [&listing](const DeviceLoadResult &r) {
        int disks = 0;
        EXPECT_EQ(LoadProblems(r, listing.Last, &disks), QStringList());
        EXPECT_GE(disks, 1);
    });
    int ours = 0;
    for (const VOLUMEINFO &r : result.Devices)
        ours += r.DevicePath == image.Device() && !r.ListingPending ? 1 : 0;
    EXPECT_EQ(ours, 2) << "the attached image and its volume";
}

TEST(LinuxDiskServicesLive, AnAttachedImageIsListedWithItsPartitions)
{
    QString why;
    AttachedImage image(&why);
    if (image.Device().isEmpty())
        GTEST_SKIP() << why.toStdString();

    // The machine's disks listed, only this one read.
    const livedisks::ReadingOnly reading({image.Device()});
    const DeviceLoadResult result = LoadListing(LinuxPlatform::Make().Disks, image.Device());
    const VOLUMEINFO *disk = nullptr;
    for (const VOLUMEINFO &r : result.Devices)
        if (r.DevicePath == image.Device() && !r.IsVolume())
            disk = &r;
    ASSERT_TRUE(disk) << "the loop device is not in the list";
    EXPECT_FALSE(disk->ListingPending);
    EXPECT_EQ(disk->DisplayName.toStdString(), "live card.img Media");
    EXPECT_EQ(disk->SizeBytes, 24u * 1024 * 1024);
    EXPECT_EQ(disk->MediaKind, MediaKindCode::BlockStorage);
    QList<VOLUMEINFO> volumes;
    for (const VOLUMEINFO &r : result.Devices)
        if (r.ParentNumber == disk->DeviceNumber)
            volumes << r;
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes[0].DevicePath, image.Device());
    EXPECT_EQ(volumes[0].StartSector, 2048u);
    EXPECT_EQ(volumes[0].SectorCount, 32768u);
    EXPECT_EQ(volumes[0].FsTag.toStdString(), "FAT");
    EXPECT_EQ(volumes[0].PartitionScheme, PartitionSchemeCode::MbrChain);

    // The load keeps no descriptor of the disk open (an open device cannot
    // be detached or ejected cleanly by the user): none of this program's
    // descriptors is the device. (Whether the kernel then detaches it at once
    // rests also with the other programs that may hold it.)
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        EXPECT_NE(QFileInfo(descriptors.filePath(fd)).symLinkTarget(), image.Device()) << "descriptor " << fd.toStdString();
}

TEST(LinuxDiskServicesLive, AttachingAndDetachingALoopDeviceAsksForAReload)
{
    QString why;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device";
    ASSERT_FALSE(Tool("losetup").isEmpty()) << "losetup is not installed";

    DriveRefreshes notices;
    int &refreshes = notices.count;
    const auto waitFor = [&notices](int count, int ms) { return notices.WaitFor(count, ms); };

    QAutoRefreshDriveThread watch(LinuxPlatform::Make().Disks);
    watch.start();
    // One notice per disk present first; then quiet.
    int present = 0;
    for (const WholeMedium &m : LinuxDiskEnumerator().WholeMedia())
        present += m.BsdName.isEmpty() ? 0 : 1;
    waitFor(present, 3000);
    waitFor(present + 1000, 500);
    if (watch.MonitorFailed())
        GTEST_SKIP() << "the system refused a disk-event monitor";
    const int before = refreshes;

    AttachedImage image(&why);
    if (image.Device().isEmpty())
        GTEST_SKIP() << why.toStdString();
    EXPECT_TRUE(waitFor(before + 1, 30000)) << "no reload notice after attaching " << image.Device().toStdString();
    waitFor(refreshes + 1000, 500); // let the attach settle
    const int attached = refreshes;
    image.Detach();
    EXPECT_TRUE(waitFor(attached + 1, 30000)) << "no reload notice after detaching";
    watch.Stop();
}

TEST(LinuxDiskServicesLive, TheMonitorNamesTheAttachedLoopDevice)
{
    QString why;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device";
    ASSERT_FALSE(Tool("losetup").isEmpty()) << "losetup is not installed";
    LinuxDiskArrivalMonitor monitor;
    QMutex mutex;
    QStringList names;
    QStringList present; // the notices of disks there as the watch began
    bool ok = true;
    QThread *thread = QThread::create([&] {
        ok = monitor.Run([&](const QString &name, DiskArrivalMonitor::Change change) {
            QMutexLocker lock(&mutex);
            names << name;
            if (change == DiskArrivalMonitor::Change::Present)
                present << name;
        });
    });
    thread->start();
    const auto seen = [&](const QString &name, int times) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            {
                QMutexLocker lock(&mutex);
                if (names.count(name) >= times)
                    return true;
            }
            QThread::msleep(20);
        }
        return false;
    };
    // Attached only once the monitor listens (or gave up: then it reports nothing).
    EXPECT_TRUE(testsupport::WaitFor([&] { return monitor.Listening() || thread->isFinished(); }, 30000));
    QStringList earlier;
    {
        QMutexLocker lock(&mutex);
        earlier = names;
    }
    AttachedImage image(&why);
    const QString name = image.Device().mid(5);
    if (!image.Device().isEmpty()) {
        const int before = int(earlier.count(name));
        EXPECT_TRUE(seen(name, before + 1)) << "attach of " << name.toStdString() << " not reported";
        image.Detach();
        EXPECT_TRUE(seen(name, before + 2)) << "detach of " << name.toStdString() << " not reported";
        QMutexLocker lock(&mutex);
        EXPECT_EQ(present.count(name), earlier.count(name)) << "an attach or a detach was told as a disk present";
    }
    monitor.Stop();
    ASSERT_TRUE(thread->wait(30000));
    delete thread;
    if (image.Device().isEmpty() && name.isEmpty())
        GTEST_SKIP() << why.toStdString();
    EXPECT_TRUE(ok);
}

// The monitor reports a change of a disk a load lists, or of one that was
// listed, and nothing of a device no load lists: here the sysfs it reads
// holds one of two attached loop devices, and only that one is reported
// (other work attaching loop devices meanwhile is not reported either). A
// change notice asked of the listed one after the other was attached comes
// after that attach's event, so once it is in, the attach was passed over.
TEST(LinuxDiskServicesLive, AChangeOfADeviceNoLoadListsIsNotReported)
{
    QString why;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device";
    ASSERT_FALSE(Tool("losetup").isEmpty()) << "losetup is not installed";
    QTemporaryDir sysfs;
    ASSERT_TRUE(sysfs.isValid());
    ASSERT_TRUE(QDir(sysfs.path()).mkpath("block"));
    LinuxDiskArrivalMonitor monitor(sysfs.path());
    QMutex mutex;
    QStringList names;
    QThread *thread = QThread::create([&] {
        monitor.Run([&](const QString &name, DiskArrivalMonitor::Change) {
            QMutexLocker lock(&mutex);
            names << name;
        });
    });
    thread->start();
    EXPECT_TRUE(testsupport::WaitFor([&] { return monitor.Listening() || thread->isFinished(); }, 30000));
    const bool listening = monitor.Listening();

    AttachedImage unlisted(&why);
    AttachedImage listed(&why);
    const QString other = unlisted.Device().mid(5);
    const QString marker = listed.Device().mid(5);
    bool markerSeen = false;
    if (listening && !other.isEmpty() && !marker.isEmpty()) {
        // The listed one, as this sysfs shows it: a loop device with its image.
        const QString folder = sysfs.path() + "/block/" + marker;
        QFile backing(folder + "/loop/backing_file"), size(folder + "/size");
        const bool shown = QDir().mkpath(folder + "/loop") && backing.open(QIODevice::WriteOnly)
                           && backing.write(listed.ImagePath().toUtf8()) > 0 && size.open(QIODevice::WriteOnly)
                           && size.write("49152\n") > 0;
        backing.close();
        size.close();
        EXPECT_TRUE(shown) << "cannot write the sysfs tree";
        // The kernel sends a change event of the device on request.
        QFile ask("/sys/block/" + marker + "/uevent");
        const bool asked = shown && ask.open(QIODevice::WriteOnly) && ask.write("change") > 0;
        ask.close();
        EXPECT_TRUE(shown == asked) << "cannot ask for a change event of " << marker.toStdString();
        markerSeen = asked && testsupport::WaitFor(
                                  [&] {
                                      QMutexLocker lock(&mutex);
                                      return names.contains(marker);
                                  },
                                  30000);
    }
    monitor.Stop();
    ASSERT_TRUE(thread->wait(30000));
    delete thread;
    if (other.isEmpty() || marker.isEmpty())
        GTEST_SKIP() << why.toStdString();
    if (!listening)
        GTEST_SKIP() << "the system refused a disk-event monitor";
    EXPECT_TRUE(markerSeen) << "the change of " << marker.toStdString() << " was not reported";
    EXPECT_FALSE(names.contains(other)) << "the attach of " << other.toStdString() << ", which no load lists, was reported";
    EXPECT_EQ(names.count(marker), names.size()) << names.join(' ').toStdString();
}

// A loop device detached while the program reads it (a results window of a
// scan of it): the kernel keeps it attached, whole and readable, as long as
// a descriptor of ours is open, and the list rightly keeps it. Once the
// descriptor is let go (a device reload drops every disk's), the kernel
// detaches it, the node stays with a size of 0, a change notice comes, and
// the next load leaves the disk and its volume out.
TEST(LinuxDiskServicesLive, ALoopDeviceDetachedWhileReadLeavesTheListOnceLetGo)
{
    QString why;
    AttachedImage image(&why);
    if (image.Device().isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString device = image.Device();
    const QString name = device.mid(5);
    // Records of our image: once it is detached, another program may attach
    // an image of its own to the same loop device at once.
    const auto listed = [&device] {
        // Only this test's disk is listed: no other disk of the machine holds the load up.
        const QList<VOLUMEINFO> devices = DeviceLoad::Run(*livedisks::ServicesOf({device})).Devices;
        int records = 0;
        for (const VOLUMEINFO &disk : devices) {
            if (disk.IsVolume() || disk.DevicePath != device || disk.DisplayName != "live card.img Media")
                continue;
            ++records;
            for (const VOLUMEINFO &r : devices)
                records += r.IsVolume() && r.ParentNumber == disk.DeviceNumber ? 1 : 0;
        }
        return records;
    };
    const auto sysfs = [&name](const char *attribute) {
        QFile file(QString("/sys/block/%1/%2").arg(name, attribute));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };

    auto sectors = std::make_shared<FileSectorSource>();
    ScopedSectorSource scope(sectors);
    EXPECT_EQ(listed(), 2); // the disk and its FAT volume
    QByteArray sector(512, '\0');
    ASSERT_EQ(ReadDeviceSectors(device, 0, sector.data(), 512), 512);
    ASSERT_EQ(sectors->OpenCount(), 1);
    const QByteArray ours = sector; // its partition table, with a disk id of its own

    DriveRefreshes notices;
    int &refreshes = notices.count;
    const auto waitFor = [&notices](int count, int ms) { return notices.WaitFor(count, ms); };
    QAutoRefreshDriveThread watch(LinuxPlatform::Make().Disks);
    watch.start();
    waitFor(1000, 1000); // the notices of the disks present
    if (watch.MonitorFailed())
        GTEST_SKIP() << "the system refused a disk-event monitor";

    image.Detach();
    // Held open by us: still attached, with its size, and still read.
    EXPECT_EQ(sysfs("size"), QByteArray::number(24 * 2048));
    EXPECT_FALSE(sysfs("loop/backing_file").isEmpty());
    bool stillMedium = false;
    for (const WholeMedium &m : LinuxDiskEnumerator().WholeMedia())
        stillMedium = stillMedium || m.BsdName == name;
    EXPECT_TRUE(stillMedium);
    EXPECT_EQ(ReadDeviceSectors(device, 0, sector.data(), 512), 512);

    const int before = refreshes;
    CurrentSectorSource()->Forget(device);
    EXPECT_EQ(sectors->OpenCount(), 0);
    // The kernel detaches it once the last holder lets go, which may be
    // another program probing it (the udev daemon): waited for, with the
    // notice, since other loop devices of the machine send theirs too. The
    // device is free then, and another program may attach an image to it.
    const QByteArray backing = QFile::encodeName(QFileInfo(image.ImagePath()).canonicalFilePath());
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return !sysfs("loop/backing_file").startsWith(backing) && refreshes > before; }, 30000))
        << "no change notice once the descriptor was let go, or still attached";
    {
        const bool free = sysfs("loop/backing_file").isEmpty();
        const QByteArray size = sysfs("size");
        if (free && sysfs("loop/backing_file").isEmpty()) {
            EXPECT_EQ(size, QByteArray("0"));
        }
    }
    EXPECT_TRUE(QFileInfo::exists(device)) << "the node stays";
    EXPECT_EQ(listed(), 0) << device.toStdString() << " is still listed with size 0";
    sector.fill('\0');
    const int read = ReadDeviceSectors(device, 0, sector.data(), 512);
    EXPECT_FALSE(read > 0 && sector == ours) << "the detached image still reads";
    sectors->Forget(QString());
    watch.Stop();
}

} // namespace
