// Where an image may go when the source or the destination is stacked:
// device-mapper (LUKS, LVM) and md over partitions, multi-device btrfs, loop
// devices over files. The places come from a made-up sysfs tree read by the
// Linux backend; the verdicts from the imaging checks.

#include "imaging/ImageDestination.h"
#include "platform/fake/FakeDestinationFs.h"
#include "platform/linux/LinuxDestinationFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using Location = DestinationFs::Location;
using V = ImageDestination::Verdict;

// A sysfs tree: devices/<disk>/<partition> for disks and partitions,
// devices/virtual/block/<name> for dm, md and loop devices, and
// dev/block/MAJ:MIN linking to each.
class FakeSysfs
{
public:
    FakeSysfs() { QDir(Root()).mkpath(QStringLiteral("dev/block")); }
    QString Root() const { return m_dir.path(); }

    quint64 Disk(const QString &name, quint64 dev, quint64 size)
    {
        return Add(QStringLiteral("devices/") + name, dev, size);
    }
    quint64 Partition(const QString &disk, const QString &name, quint64 dev, quint64 start, quint64 size)
    {
        const QString folder = QStringLiteral("devices/%1/%2").arg(disk, name);
        Write(folder + QStringLiteral("/partition"), "1");
        Write(folder + QStringLiteral("/start"), QByteArray::number(start));
        return Add(folder, dev, size);
    }
    // A device-mapper or md device over slaves (names of devices made before).
    quint64 Virtual(const QString &name, quint64 dev, const QStringList &slaves)
    {
        const QString folder = QStringLiteral("devices/virtual/block/") + name;
        QDir(Root()).mkpath(folder + QStringLiteral("/slaves"));
        for (const QString &slave : slaves)
            QFile::link(m_folders.value(slave), Root() + QLatin1Char('/') + folder + QStringLiteral("/slaves/") + slave);
        return Add(folder, dev, 1000);
    }
    // A loop device over bytes [offset, offset + sizeLimit) of a file (a
    // size limit of 0: to the file's end).
    quint64 Loop(const QString &name, quint64 dev, const QString &backingFile, quint64 offset = 0,
                 quint64 sizeLimit = 0)
    {
        const QString folder = QStringLiteral("devices/virtual/block/") + name;
        Write(folder + QStringLiteral("/loop/backing_file"), QFile::encodeName(backingFile));
        Write(folder + QStringLiteral("/loop/offset"), QByteArray::number(offset));
        Write(folder + QStringLiteral("/loop/sizelimit"), QByteArray::number(sizeLimit));
        return Add(folder, dev, sizeLimit ? sizeLimit / 512 : 1000);
    }
    // A loop device's partition lies in the loop device's folder.
    quint64 LoopPartition(const QString &loop, const QString &name, quint64 dev)
    {
        const QString folder = QStringLiteral("devices/virtual/block/%1/%2").arg(loop, name);
        Write(folder + QStringLiteral("/partition"), "1");
        Write(folder + QStringLiteral("/start"), "2048");
        return Add(folder, dev, 500);
    }
    void Btrfs(const QString &uuid, const QStringList &members)
    {
        const QString folder = Root() + QStringLiteral("/fs/btrfs/") + uuid + QStringLiteral("/devices/");
        QDir().mkpath(folder);
        for (const QString &m : members)
            QFile::link(m_folders.value(m), folder + m);
    }

    Location At(quint64 dev, bool block = true, quint64 mountedFrom = 0) const
    {
        Location loc = LinuxDestinationFs::LocateDeviceNumber(dev, Root(), mountedFrom);
        loc.IsBlockDevice = block;
        return loc;
    }
    Location At(const QString &name, bool block = true) const { return At(m_devices.value(name), block); }

private:
    quint64 Add(const QString &folder, quint64 dev, quint64 size)
    {
        Write(folder + QStringLiteral("/dev"), QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev)));
        Write(folder + QStringLiteral("/size"), QByteArray::number(size));
        const QString name = QFileInfo(folder).fileName();
        m_folders.insert(name, Root() + QLatin1Char('/') + folder);
        m_devices.insert(name, dev);
        QFile::link(Root() + QLatin1Char('/') + folder,
                    QStringLiteral("%1/dev/block/%2:%3").arg(Root()).arg(major(dev)).arg(minor(dev)));
        return dev;
    }
    void Write(const QString &relative, const QByteArray &value)
    {
        const QString path = Root() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(value + '\n');
    }

    QTemporaryDir m_dir;
    QHash<QString, QString> m_folders;
    QHash<QString, quint64> m_devices;
};

DestinationFs::FileId IdOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

class StackedDestination : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Device numbers from the range no real driver takes, so that the
        // host's own device (that of the backing files below) stays apart.
        sys.Disk(QStringLiteral("sda"), makedev(240, 0), 8000000);
        sys.Partition(QStringLiteral("sda"), QStringLiteral("sda1"), makedev(240, 1), 2048, 1000000);
        sys.Partition(QStringLiteral("sda"), QStringLiteral("sda2"), makedev(240, 2), 1002048, 1000000);
        sys.Partition(QStringLiteral("sda"), QStringLiteral("sda3"), makedev(240, 3), 2002048, 1000000);
        sys.Partition(QStringLiteral("sda"), QStringLiteral("sda4"), makedev(240, 4), 3002048, 1000000);
        sys.Disk(QStringLiteral("sdb"), makedev(241, 0), 8000000);
        sys.Partition(QStringLiteral("sdb"), QStringLiteral("sdb1"), makedev(241, 1), 2048, 1000000);
        sys.Partition(QStringLiteral("sdb"), QStringLiteral("sdb2"), makedev(241, 2), 1002048, 1000000);
        sys.Disk(QStringLiteral("sdc"), makedev(241, 16), 8000000);
        sys.Partition(QStringLiteral("sdc"), QStringLiteral("sdc1"), makedev(241, 17), 2048, 1000000);
        sys.Partition(QStringLiteral("sdc"), QStringLiteral("sdc2"), makedev(241, 18), 1002048, 1000000);
        sys.Virtual(QStringLiteral("dm-0"), makedev(242, 0), {QStringLiteral("sda2")}); // LUKS
        sys.Virtual(QStringLiteral("dm-1"), makedev(242, 1), {QStringLiteral("sda3")}); // a logical volume
        sys.Virtual(QStringLiteral("dm-2"), makedev(242, 2), {QStringLiteral("dm-1")}); // LUKS in it
        sys.Virtual(QStringLiteral("md0"), makedev(243, 0), {QStringLiteral("sdb1"), QStringLiteral("sdc1")});
        sys.Btrfs(QStringLiteral("0f0e-btrfs"), {QStringLiteral("sdb2"), QStringLiteral("sda4")});
        // The file system that holds this test's files, as a partition of a disk of its own.
        host = IdOf(files.path()).Device;
        sys.Disk(QStringLiteral("host"), makedev(244, 0), 8000000);
        sys.Partition(QStringLiteral("host"), QStringLiteral("hostfs"), host, 2048, 4000000);
        backing = files.filePath(QStringLiteral("card.img"));
        other = files.filePath(QStringLiteral("other.img"));
        for (const QString &path : {backing, other}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        sys.Loop(QStringLiteral("loop0"), makedev(245, 0), backing);
        sys.LoopPartition(QStringLiteral("loop0"), QStringLiteral("loop0p1"), makedev(245, 1));
        sys.Loop(QStringLiteral("loop1"), makedev(245, 2), other);
        // card.img again: its partition at 1 MiB as a device of its own, and
        // its bytes from 100 MiB on.
        sys.Loop(QStringLiteral("loop3"), makedev(245, 3), backing, kMiB, 64 * kMiB);
        sys.Loop(QStringLiteral("loop4"), makedev(245, 4), backing, 100 * kMiB);
    }

    static constexpr quint64 kMiB = 1048576;

    FakeSysfs sys;
    QTemporaryDir files;
    quint64 host = 0;
    QString backing, other;
};

} // namespace

TEST_F(StackedDestination, StacksAreResolvedDownToPhysicalPartitions)
{
    const Location luksInLv = sys.At(QStringLiteral("dm-2"));
    EXPECT_TRUE(luksInLv.Stacked);
    EXPECT_EQ(luksInLv.Stack, (QList<quint64>{makedev(242, 2), makedev(242, 1), makedev(240, 3)}));
    ASSERT_EQ(luksInLv.Physical.size(), 1);
    EXPECT_EQ(luksInLv.Physical[0].Disk, makedev(240, 0));
    EXPECT_EQ(luksInLv.Physical[0].StartSector, 2002048u);
    EXPECT_EQ(luksInLv.Physical[0].SectorCount, 1000000u);

    const Location md = sys.At(QStringLiteral("md0"));
    ASSERT_EQ(md.Physical.size(), 2);
    EXPECT_EQ(md.Physical[0].Disk, makedev(241, 0));
    EXPECT_EQ(md.Physical[1].Disk, makedev(241, 16));

    // A loop device's partition: through the loop device to its backing
    // file, and through the file to the partition that holds it.
    const Location loopPart = sys.At(QStringLiteral("loop0p1"));
    EXPECT_TRUE(loopPart.Stacked);
    EXPECT_EQ(loopPart.Stack, (QList<quint64>{makedev(245, 1), makedev(245, 0)}));
    EXPECT_EQ(loopPart.BackingFiles, QList<DestinationFs::FileId>{IdOf(backing)});
    ASSERT_EQ(loopPart.Physical.size(), 1);
    EXPECT_EQ(loopPart.Physical[0].Disk, makedev(244, 0));
    EXPECT_TRUE(loopPart.Physical[0].ThroughFile);

    // A btrfs volume, which has no node of its own, mounted from one of its members.
    const Location btrfs = sys.At(makedev(246, 5), false, makedev(241, 2));
    EXPECT_TRUE(btrfs.Stacked);
    EXPECT_EQ(btrfs.Stack, (QList<quint64>{makedev(240, 4), makedev(241, 2)}));

    // The plain partition keeps what it always told.
    const Location plain = sys.At(QStringLiteral("sda1"));
    EXPECT_FALSE(plain.Stacked);
    EXPECT_EQ(plain.Disk, makedev(240, 0));
    EXPECT_EQ(plain.StartSector, 2048u);
}

TEST_F(StackedDestination, AStackThatLoopsOnItselfEnds)
{
    // Two devices each other's slave: the walk visits each once.
    FakeSysfs loopy;
    loopy.Disk(QStringLiteral("sdx"), makedev(240, 0), 100);
    loopy.Virtual(QStringLiteral("dm-9"), makedev(242, 9), {QStringLiteral("sdx")});
    loopy.Virtual(QStringLiteral("dm-8"), makedev(242, 8), {QStringLiteral("dm-9")});
    QFile::link(QDir(loopy.Root()).filePath(QStringLiteral("devices/virtual/block/dm-8")),
                QDir(loopy.Root()).filePath(QStringLiteral("devices/virtual/block/dm-9/slaves/dm-8")));
    const Location l = loopy.At(makedev(242, 8));
    EXPECT_EQ(l.Stack.size(), 3);
    EXPECT_EQ(l.Physical.size(), 1);
}

TEST_F(StackedDestination, DestinationsOnOrUnderTheSourceAreRefused)
{
    const auto at = [&](const char *name) { return sys.At(QString::fromLatin1(name)); };
    const Location btrfs = sys.At(makedev(246, 5), false, makedev(241, 2));
    const Location hostFs = sys.At(host, false);
    struct Case
    {
        const char *what;
        Location dest, src;
        quint64 start, end; // the copied sectors, counted on the source
        V expected;
    };
    const QList<Case> cases = {
        {"a partition imaged onto the LUKS volume inside it", at("dm-0"), at("sda2"), 0, 1000000, V::InsideSource},
        {"a LUKS volume imaged onto a partition of its disk", at("sda1"), at("dm-0"), 0, 1000, V::SameDisk},
        {"a LUKS volume imaged onto another disk", at("sdb1"), at("dm-0"), 0, 1000, V::Ok},
        {"a logical volume imaged onto the LUKS volume in it", at("dm-2"), at("dm-1"), 0, 1000, V::InsideSource},
        {"a disk narrowed to the partition under a logical volume", at("dm-2"), at("sda"), 2002048, 2002100,
         V::InsideSource},
        {"a disk narrowed to another partition", at("dm-2"), at("sda"), 2048, 4096, V::SameDisk},
        {"an md array imaged onto a partition of a member's disk", at("sdc2"), at("md0"), 0, 1000, V::SameDisk},
        {"an md member imaged onto the array", at("md0"), at("sdb1"), 0, 1000, V::InsideSource},
        {"an md array imaged onto itself", at("md0"), at("md0"), 0, 1000, V::InsideSource},
        {"a btrfs member imaged onto the file system", btrfs, at("sda4"), 0, 1000, V::InsideSource},
        {"a disk narrowed to a btrfs member", btrfs, at("sdb"), 1002048, 1002100, V::InsideSource},
        {"a partition beside a btrfs member", btrfs, at("sda1"), 0, 1000, V::SameDisk},
        {"a loop device imaged beside its backing file", hostFs, at("loop0"), 0, 1000, V::Ok},
        {"a loop partition imaged beside its backing file", hostFs, at("loop0p1"), 0, 1000, V::Ok},
        {"a partition imaged into a loop device whose file lies on it", at("loop1"), at("hostfs"), 0, 1000,
         V::InsideSource},
        {"a disk imaged into a loop device whose file lies on it", at("loop1"), at("host"), 0, 1000, V::SameDisk},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageDestination::Place(c.dest, c.src, c.start, c.end, 512), c.expected) << c.what;
}

// Answering "Replace" on the backing file of the loop device being imaged
// would truncate the source: the file is refused, whatever folder it is in.
TEST_F(StackedDestination, TheBackingFileOfTheSourceIsNeverReplaced)
{
    FakeDestinationFs fs;
    fs.SetFreeBytes(quint64(1) << 40);
    const auto fileAt = [&](const QString &path) {
        Location l = sys.At(host, false);
        l.File = IdOf(path);
        return l;
    };
    fs.SetLocation(backing, fileAt(backing));
    fs.SetLocation(other, fileAt(other));
    fs.SetLocation(files.path(), sys.At(host, false));
    fs.SetLocation(QStringLiteral("/dev/loop0p1"), sys.At(QStringLiteral("loop0p1")));
    fs.SetLocation(QStringLiteral("/dev/loop0"), sys.At(QStringLiteral("loop0")));
    VOLUMEINFO source;
    source.MediaKind = MediaKindCode::BlockStorage;
    for (const char *node : {"/dev/loop0", "/dev/loop0p1"}) {
        source.SetDevicePath(QString::fromLatin1(node));
        EXPECT_EQ(ImageDestination::Evaluate(fs, backing, source, 0, 8, 512).Result, V::InsideSource) << node;
        EXPECT_EQ(ImageDestination::Evaluate(fs, other, source, 0, 8, 512).Result, V::Ok) << node;
    }
    // An image file imaged onto itself.
    VOLUMEINFO image;
    image.MediaKind = MediaKindCode::ImageFixedDisk;
    image.SetDevicePath(other);
    EXPECT_EQ(ImageDestination::Evaluate(fs, other, image, 0, 8, 512).Result, V::InsideSource);
    EXPECT_EQ(ImageDestination::Evaluate(fs, backing, image, 0, 8, 512).Result, V::Ok);
}

// An opened image file whose file system is mounted from a loop device over
// it (losetup, read-write or -r): a new image in that file system would be
// written into the file being copied. Create Image refuses it as the
// recovery does, whether the file system is on the whole loop device, on a
// partition of it, or on a second loop device over the file's bytes; a
// file system over another file is fine.
TEST_F(StackedDestination, AnImageFileIsNotImagedIntoAFileSystemInsideIt)
{
    FakeDestinationFs fs;
    fs.SetFreeBytes(quint64(1) << 40);
    Location file = sys.At(host, false);
    file.File = IdOf(backing);
    fs.SetLocation(backing, file);
    const QString mounted = files.filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(mounted));
    VOLUMEINFO image;
    image.MediaKind = MediaKindCode::ImageFixedDisk;
    image.SetDevicePath(backing);
    const QString target = mounted + QStringLiteral("/copy.dmg");
    struct Case
    {
        const char *what;
        Location mountedFrom;
        V expected;
    };
    const QList<Case> cases = {
        {"the whole loop device over the image", sys.At(QStringLiteral("loop0"), false), V::InsideSource},
        {"the same through FUSE (ntfs-3g)", sys.At(makedev(0, 77), false, makedev(245, 0)), V::InsideSource},
        {"a partition of that loop device", sys.At(QStringLiteral("loop0p1"), false), V::InsideSource},
        {"a loop device over part of the image's bytes", sys.At(QStringLiteral("loop3"), false), V::InsideSource},
        {"a loop device over another file", sys.At(QStringLiteral("loop1"), false), V::Ok},
        {"the file system that holds the image", sys.At(host, false), V::Ok},
    };
    for (const Case &c : cases) {
        fs.SetLocation(mounted, c.mountedFrom);
        EXPECT_EQ(ImageDestination::Evaluate(fs, target, image, 0, 8, 512).Result, c.expected) << c.what;
    }
}

// A disk image on one loop device and its partition on a second one over the
// same file: imaging the first into a file system on the second would write
// into the bytes being copied. Devices over one file are one source where
// their bytes meet, and the same disk where they do not.
TEST_F(StackedDestination, LoopDevicesOverOneFileAreOneSourceWhereTheirBytesMeet)
{
    const auto at = [&](const char *name) { return sys.At(QString::fromLatin1(name)); };
    // The partition's file system through FUSE (ntfs-3g): no node of its own,
    // mounted from the second loop device.
    const Location fuseOnLoop3 = sys.At(makedev(0, 77), false, makedev(245, 3));
    const Location loop3 = at("loop3");
    ASSERT_EQ(loop3.BackingSpans.size(), 1);
    EXPECT_EQ(loop3.BackingSpans[0].Offset, kMiB);
    EXPECT_EQ(loop3.BackingSpans[0].Length, 64 * kMiB);
    // A partition of a loop device: its place on the device, in the file.
    const Location loopPart = at("loop0p1");
    ASSERT_EQ(loopPart.BackingSpans.size(), 1);
    EXPECT_EQ(loopPart.BackingSpans[0].Offset, 2048u * 512);
    EXPECT_EQ(loopPart.BackingSpans[0].Length, 500u * 512);

    struct Case
    {
        const char *what;
        Location dest, src;
        quint64 start, end;
        V expected;
    };
    const QList<Case> cases = {
        {"a disk image imaged into its partition's second loop device", loop3, at("loop0"), 0, 200000,
         V::InsideSource},
        {"the same through the partition's FUSE file system", fuseOnLoop3, at("loop0"), 0, 200000, V::InsideSource},
        {"only the partition table of the image, before the partition", fuseOnLoop3, at("loop0"), 0, 2048,
         V::SameDisk},
        {"the image narrowed to sectors inside the partition", loop3, at("loop0"), 4096, 8192, V::InsideSource},
        {"the partition imaged onto the bytes after it", at("loop4"), loop3, 0, 131072, V::SameDisk},
        {"a loop partition imaged into the second device over its bytes", loop3, loopPart, 0, 500,
         V::InsideSource},
        {"a loop device imaged into a loop device of another file", at("loop1"), at("loop0"), 0, 1000, V::Ok},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageDestination::Place(c.dest, c.src, c.start, c.end, 512), c.expected) << c.what;
}
