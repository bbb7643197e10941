/*
 * Exercises the destination file operations on a real temporary folder and on a fake that can run
 * out of space or fail a chosen write. A folder is opened first, and files and subfolders are then
 * reached through its integer handle plus a name. Creation gives -1 on refusal and puts the reason
 * in a Result, while writing, dating and removing return the Result directly. A further test looks
 * up the disk position of a device number in a small imitation of sysfs.
 */
#include "platform/fake/FakeDestinationFs.h"
#include "platform/linux/LinuxDestinationFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using Result = DestinationFs::Result;

// GoogleTest builds a new fixture object for each test, so every test starts with an empty folder
// of its own. The root handle stays -1 until SetUp has opened that folder.
class LinuxDestination : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    LinuxDestinationFs fs;
    int root = -1;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Result r;
        root = fs.OpenFolder(dir.path(), &r);
        ASSERT_GE(root, 0);
    }
    void TearDown() override { fs.Close(root); }
};

TEST_F(LinuxDestination, CreatesFilesExclusivelyAndNeverOverwrites)
{
    Result r;
    QString made;
    const int f = fs.CreateFile(root, QStringLiteral("a.jpg"), &r, &made);
    ASSERT_GE(f, 0);
    EXPECT_EQ(fs.Write(f, "hello", 5), Result::Ok);
    // Close is checked as well, because on POSIX systems a write error may surface only when the
    // file is closed.
    EXPECT_EQ(fs.Close(f), Result::Ok);
    EXPECT_EQ(fs.CreateFile(root, QStringLiteral("a.jpg"), &r, &made), -1);
    EXPECT_EQ(r, Result::Exists);
    // Read back through QFile, independently of the class under test: the refused second creation
    // must not have truncated the first file.
    QFile check(dir.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("hello"));
}

// Two links are planted under names a recovery might use: one to an existing folder, one to a file
// that does not exist. The dangling one matters because a plain open with O_CREAT follows it and
// creates the target, whereas an exclusive open refuses the name.
TEST_F(LinuxDestination, DoesNotFollowLinksBelowTheDestination)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("Root"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("victim")), dir.filePath(QStringLiteral("x.jpg"))));
    Result r;
    QString made;
    // A real folder of this name would be reused, as the next test shows; a link to a folder
    // counts as a name already taken.
    EXPECT_EQ(fs.MakeFolder(root, QStringLiteral("Root"), &r, &made), -1);
    EXPECT_EQ(r, Result::Exists);
    EXPECT_EQ(fs.CreateFile(root, QStringLiteral("x.jpg"), &r, &made), -1);
    EXPECT_EQ(r, Result::Exists);
    EXPECT_FALSE(QFileInfo::exists(outside.filePath(QStringLiteral("victim"))));
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(LinuxDestination, ReusesAnExistingFolderAndSetsDates)
{
    Result r;
    QString made;
    const int a = fs.MakeFolder(root, QStringLiteral("Root"), &r, &made);
    ASSERT_GE(a, 0);
    // The second call succeeds on the existing folder and gives another handle, so both are closed
    // at the end.
    const int b = fs.MakeFolder(root, QStringLiteral("Root"), &r, &made);
    ASSERT_GE(b, 0);
    const int f = fs.CreateFile(b, QStringLiteral("d.jpg"), &r, &made);
    ASSERT_GE(f, 0);
    // To the nanosecond, on the open file and by name in its folder.
    FileStamp when = FileStamp::FromDateTime(QDateTime(QDate(2015, 7, 12), QTime(15, 30)));
    // The last digits are not zero below the microsecond: a setter rounding to microseconds would
    // store 123456000 and fail the comparison.
    when.Nanoseconds = 123456700;
    EXPECT_EQ(fs.SetModified(f, when), Result::Ok);
    fs.Close(f);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QStringLiteral("Root/d.jpg"))).constData(), &st), 0);
    EXPECT_EQ(qint64(st.st_mtim.tv_sec), when.Seconds);
    EXPECT_EQ(quint32(st.st_mtim.tv_nsec), when.Nanoseconds);
    // Nanoseconds count forward even before 1970: -86401 s plus 0.5 s is -86400.5 s, or 1969-12-30
    // 23:59:59.5 UTC. Nothing is written to the file after this date is set, as a write would
    // change it again.
    FileStamp before1970;
    before1970.Seconds = -86401;
    before1970.Nanoseconds = 500000000;
    EXPECT_EQ(fs.SetModifiedAt(b, QStringLiteral("d.jpg"), before1970), Result::Ok);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QStringLiteral("Root/d.jpg"))).constData(), &st), 0);
    EXPECT_EQ(qint64(st.st_mtim.tv_sec), before1970.Seconds);
    EXPECT_EQ(quint32(st.st_mtim.tv_nsec), before1970.Nanoseconds);
    fs.Close(a);
    fs.Close(b);
    EXPECT_TRUE(fs.Exists(root, QStringLiteral("Root")));
    EXPECT_EQ(fs.Remove(root, QStringLiteral("Root")), Result::Failed); // never a folder
}

TEST_F(LinuxDestination, AFullDeviceReportsNoSpace)
{
    // Linux answers every write to this device with ENOSPC, which gives a full disk without
    // filling one.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "/dev/full not available";
    EXPECT_EQ(fs.Write(full, "x", 1), Result::NoSpace);
    ::close(full);
}

TEST(LinuxDestinationLocate, ReadsTheDiskOfAPartitionFromSysfs)
{
    QTemporaryDir sys;
    QDir root(sys.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("devices/sda/sda1")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("dev/block")));
    // QFile does not create missing folders, so the folder of each attribute file has to be made
    // before this is called for it.
    auto write = [&](const QString &rel, const QByteArray &text) {
        QFile f(root.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(QStringLiteral("devices/sda/dev"), "8:0\n");
    write(QStringLiteral("devices/sda/sda1/dev"), "8:1\n");
    write(QStringLiteral("devices/sda/sda1/partition"), "1\n");
    write(QStringLiteral("devices/sda/sda1/start"), "2048\n");
    // A disk of 4096-byte sectors: sysfs still counts in 512-byte units.
    write(QStringLiteral("devices/sda/sda1/size"), "8192\n");
    write(QStringLiteral("devices/sda/size"), "65536\n");
    ASSERT_TRUE(root.mkpath(QStringLiteral("devices/sda/queue")));
    write(QStringLiteral("devices/sda/queue/logical_block_size"), "4096\n");
    // As in sysfs, the entries in dev/block are links named major:minor. The partition's folder
    // lies inside that of its disk, which is how the one leads to the other.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("devices/sda/sda1")),
                            root.filePath(QStringLiteral("dev/block/8:1"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("devices/sda")),
                            root.filePath(QStringLiteral("dev/block/8:0"))));
    // The end is exclusive: 2048 + 8192 = 10240. Were the size scaled by the 4096-byte logical
    // sector, it would come out eight times as large, 65536 instead of 8192.
    const auto part = LinuxDestinationFs::LocateDeviceNumber(makedev(8, 1), sys.path());
    EXPECT_EQ(part.Disk, makedev(8, 0));
    EXPECT_EQ(part.StartSector, 2048u);
    EXPECT_EQ(part.SectorCount, 8192u);
    EXPECT_EQ(part.EndSector(), 10240u);
    EXPECT_EQ(part.LogicalSectorSize, 4096u); // the disk's, a partition has no queue
    // The disk's folder has no start or partition file: the device is then its own disk and begins
    // at sector 0.
    const auto disk = LinuxDestinationFs::LocateDeviceNumber(makedev(8, 0), sys.path());
    EXPECT_EQ(disk.Disk, makedev(8, 0));
    EXPECT_EQ(disk.StartSector, 0u);
    EXPECT_EQ(disk.SectorCount, 65536u);
    EXPECT_EQ(disk.LogicalSectorSize, 4096u);
    // A device sysfs does not know (a file system without a disk): no length,
    // so it reaches to the end.
    const auto other = LinuxDestinationFs::LocateDeviceNumber(makedev(0, 44), sys.path());
    EXPECT_EQ(other.Disk, makedev(0, 44));
    EXPECT_EQ(other.EndSector(), ~quint64(0));
    EXPECT_EQ(other.LogicalSectorSize, 512u);
}

TEST(FakeDestination, RunsOutOfSpaceAndFailsChosenWrites)
{
    FakeDestinationFs fs;
    Result r;
    const int root = fs.OpenFolder(FakeDestinationFs::RootPath(), &r);
    QString made;
    const int f = fs.CreateFile(root, QStringLiteral("a"), &r, &made);
    // With 4 bytes left, "abc" fits and leaves 1. Of "def" only the "d" is stored before NoSpace
    // is returned, so a failed write can leave part of its data in the file.
    fs.SetSpaceLeft(4);
    EXPECT_EQ(fs.Write(f, "abc", 3), Result::Ok);
    EXPECT_EQ(fs.Write(f, "def", 3), Result::NoSpace);
    EXPECT_EQ(fs.FileData(QStringLiteral("a")), QByteArray("abcd"));
    EXPECT_EQ(fs.Remove(root, QStringLiteral("a")), Result::Ok);
    // The value -1 lifts the limit again. The write number counts from 0 and leaves out the two
    // writes already made to "a": number 1 is the second write to "b".
    fs.SetSpaceLeft(-1);
    fs.FailWriteNumber(1);
    const int g = fs.CreateFile(root, QStringLiteral("b"), &r, &made);
    EXPECT_EQ(fs.Write(g, "1", 1), Result::Ok);
    EXPECT_EQ(fs.Write(g, "2", 1), Result::Failed);
}
