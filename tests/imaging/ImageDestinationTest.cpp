/*
 * Checks how the destination of a disk image is named and judged: the proposed file name, the path
 * made from the save dialog's answer, the verdict on where that path lies, and the free space.
 * FakeDestinationFs stands in for the real file system, so a test first registers locations and
 * free bytes and then asks for a verdict. Location verdicts come from device numbers, disk numbers
 * and sector spans, so the /dev paths used here need not exist.
 */
#include "imaging/ImageDestination.h"

#include "platform/fake/FakeDestinationFs.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ImageDestinationTest, ProposedNames)
{
    const QDateTime when(QDate(2026, 12, 12), QTime(3, 9, 32));
    // The time has hyphens where ImageTrailerBuilder::CreatedText has colons; as the a:b/c case
    // below shows, a colon is not kept in a proposed name.
    EXPECT_EQ(ImageDestination::DefaultFileName(QStringLiteral("Macintosh HD"), when),
              QStringLiteral("Macintosh HD, Sat Dec 12 2026 03-09-32.dmg"));
    EXPECT_EQ(ImageDestination::DefaultFileName(QString(), when),
              QStringLiteral("Untitled-Image, Sat Dec 12 2026 03-09-32.dmg"));
    EXPECT_EQ(ImageDestination::DefaultFileName(QStringLiteral("a:b/c"), when),
              QStringLiteral("a-b-c, Sat Dec 12 2026 03-09-32.dmg"));
    // This Cyrillic name gives a fixed fallback without the date, unlike the empty name above,
    // which keeps the date after Untitled-Image.
    EXPECT_EQ(ImageDestination::DefaultFileName(QStringLiteral("Диск"), when), QStringLiteral("Untitled-Image.dmg"));
}

TEST(ImageDestinationTest, AnswersOfTheSaveDialog)
{
    using P = ImageDestination::PathOutcome;
    // An empty path in a row means that only the outcome is compared. The suffix test heeds case,
    // so b.DMG gains a second suffix, while .dmg in the middle of a name gives TooLong with the
    // path still filled in. The last two rows fix the length limit, suffix included: 1 + 123 + 4 =
    // 128 characters pass and 129 do not.
    struct Case {
        QString answer;
        P want;
        QString path;
    } cases[] = {
        {QString(), P::Cancelled, QString()},
        {QStringLiteral("  /Users/a/  "), P::Cancelled, QString()},
        {QStringLiteral("/Users/a/backup"), P::Ok, QStringLiteral("/Users/a/backup.dmg")},
        {QStringLiteral("/Users/a/b.DMG"), P::Ok, QStringLiteral("/Users/a/b.DMG.dmg")},
        {QStringLiteral("/Users/a/x.dmg.old"), P::TooLong, QStringLiteral("/Users/a/x.dmg.old")},
        {QStringLiteral("img"), P::Ok, QStringLiteral("/work/here/img.dmg")}, // relative: made absolute
        {QStringLiteral("/") + QString(123, QLatin1Char('a')) + QStringLiteral(".dmg"), P::Ok, QString()},
        {QStringLiteral("/") + QString(124, QLatin1Char('a')) + QStringLiteral(".dmg"), P::TooLong, QString()},
    };
    for (const Case &c : cases) {
        QString path;
        EXPECT_EQ(ImageDestination::NormalisePath(c.answer, QStringLiteral("/work/here"), &path), c.want)
            << c.answer.toStdString();
        if (!c.path.isEmpty()) {
            EXPECT_EQ(path, c.path);
        }
    }
}

TEST(ImageDestinationTest, DestinationsJudgedByDeviceIdentity)
{
    QTemporaryDir dir;
    FakeDestinationFs fs;
    // So much free space keeps NoSpace from hiding a verdict about the location. The cast comes
    // before the shift because an int cannot be shifted by 40 bits.
    fs.SetFreeBytes(quint64(1) << 40);
    using V = ImageDestination::Verdict;
    // The length is left at 0, which stands for unknown, so only the start can show that a
    // destination lies beyond the copied range.
    auto loc = [](quint64 device, quint64 disk, quint64 start, bool block) {
        return FakeDestinationFs::Place(device, disk, start, 0, block);
    };
    VOLUMEINFO disk;
    disk.MediaKind = MediaKindCode::BlockStorage;
    disk.SetDevicePath(QStringLiteral("/dev/sdb"));
    VOLUMEINFO volume = disk; // a volume read through its disk's node
    volume.ParentNumber = 1;
    volume.StartSector = 2048;
    volume.SectorCount = 1000;
    // Both source records carry this path, so destinations are matched against disk number 10
    // given here.
    fs.SetLocation(QStringLiteral("/dev/sdb"), loc(10, 10, 0, true));
    struct Case {
        const char *name;
        const VOLUMEINFO *source;
        DestinationFs::Location dest;
        V want;
    } cases[] = {
        {"a partition of the whole disk being copied", &disk, loc(11, 10, 2048, false), V::InsideSource},
        {"the volume itself", &volume, loc(11, 10, 2048, false), V::InsideSource},
        {"another partition of the volume's disk", &volume, loc(12, 10, 4096, false), V::SameDisk},
        {"another disk", &volume, loc(20, 20, 2048, false), V::Ok},
    };
    for (const Case &c : cases) {
        // Only the folder gets a location, since x.dmg is never created; the verdict has to come
        // from the folder that would hold it.
        fs.SetLocation(dir.path(), c.dest);
        // A volume read through its disk's node is counted in the disk's sectors, so its range
        // runs from 2048 to 2048 + 1000 = 3048. A destination starting at 2048 falls into it; one
        // starting at 4096 lies past it and is only SameDisk.
        const quint64 start = c.source->ParentNumber ? 2048 : 0;
        const quint64 end = c.source->ParentNumber ? 3048 : 100000;
        EXPECT_EQ(ImageDestination::Evaluate(fs, dir.filePath("x.dmg"), *c.source, start, end, 512).Result, c.want)
            << c.name;
    }
    // A relative path is checked where it points.
    fs.SetLocation(dir.path(), loc(11, 10, 2048, false));
    // The current folder belongs to the whole process, so it is put back below. EXPECT instead of
    // ASSERT lets the test reach that line even when the check fails.
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_EQ(ImageDestination::Evaluate(fs, QStringLiteral("x.dmg"), volume, 2048, 3048, 512).Result,
              V::InsideSource);
    QDir::setCurrent(before);
}

namespace {

// A partition of disk 10 (512-byte units).
DestinationFs::Location Partition(quint64 device, quint64 start, quint64 count, bool block = false)
{
    // With the disk number fixed, the sector spans alone decide between InsideSource and SameDisk.
    return FakeDestinationFs::Place(device, 10, start, count, block);
}

} // namespace

// A narrowed range against the partitions of the same disk: a destination
// partition that shares one sector with the copied sectors is refused, one
// beside them only warned about. Partitions count 512-byte units on the disk
// (as sysfs does); the range counts the copy's sectors from the source node.
TEST(ImageDestinationTest, ANarrowedRangeOverlapsOnlyThePartitionsItShares)
{
    QTemporaryDir dir;
    FakeDestinationFs fs;
    fs.SetFreeBytes(quint64(1) << 40);
    using V = ImageDestination::Verdict;
    VOLUMEINFO disk;
    disk.MediaKind = MediaKindCode::BlockStorage;
    disk.SetDevicePath(QStringLiteral("/dev/sdb"));
    fs.SetLocation(QStringLiteral("/dev/sdb"), Partition(10, 0, 100000, true));
    // Sdb2 read through its own node: 512-byte units 40000 .. 60000 of the disk.
    VOLUMEINFO part = disk;
    part.ParentNumber = 1;
    part.SetDevicePath(QStringLiteral("/dev/sdb2"));
    // A range read through this node counts from the node's start, so 40000 is added before
    // comparing: copy sectors 100 to 200 are disk units 40100 to 40200. A destination of 40100
    // units from 0 stops just short of them, and one of 40101 shares unit 40100.
    fs.SetLocation(QStringLiteral("/dev/sdb2"), Partition(12, 40000, 20000, true));
    // The start is included and the end is not: for 4096 to 8192, a partition starting at 8191
    // shares the last sector and one starting at 8192 shares none. A partition of unknown length
    // that starts before the range is taken as reaching into it. An empty range overlaps nothing,
    // even with a partition all around it.
    struct Case {
        const char *name;
        const VOLUMEINFO *source;
        quint64 start, end;             // the copied range, copy sectors of the source node
        DestinationFs::Location dest;   // the destination's partition
        V want;
    } cases[] = {
        {"starts before the range and reaches into it", &disk, 4096, 8192, Partition(11, 2048, 4096), V::InsideSource},
        {"lies inside the range", &disk, 4096, 8192, Partition(11, 5000, 1000), V::InsideSource},
        {"starts inside and runs past", &disk, 4096, 8192, Partition(11, 8191, 5000), V::InsideSource},
        {"holds the whole range", &disk, 4096, 8192, Partition(11, 0, 90000), V::InsideSource},
        {"after the range", &disk, 4096, 8192, Partition(11, 10000, 1000), V::SameDisk},
        {"ends where the range starts", &disk, 4096, 8192, Partition(11, 2048, 2048), V::SameDisk},
        {"starts where the range ends", &disk, 4096, 8192, Partition(11, 8192, 2048), V::SameDisk},
        {"any partition of a whole-disk copy", &disk, 0, 100000, Partition(11, 99999, 1), V::InsideSource},
        {"of unknown length, starting before", &disk, 4096, 8192, Partition(11, 2048, 0), V::InsideSource},
        {"the source's own node", &part, 0, 20000, Partition(12, 40000, 20000), V::InsideSource},
        {"before a range of a partition node", &part, 100, 200, Partition(11, 0, 40100), V::SameDisk},
        {"into a range of a partition node", &part, 100, 200, Partition(11, 0, 40101), V::InsideSource},
        {"after a range of a partition node", &part, 100, 200, Partition(13, 40200, 100), V::SameDisk},
        {"an empty range", &disk, 4096, 4096, Partition(11, 0, 90000), V::SameDisk},
    };
    for (const Case &c : cases) {
        fs.SetLocation(dir.path(), c.dest);
        EXPECT_EQ(ImageDestination::Evaluate(fs, dir.filePath("x.dmg"), *c.source, c.start, c.end, 512).Result, c.want)
            << c.name;
    }
    // Optical copy sectors of 2048 bytes are four units each.
    EXPECT_TRUE(ImageDestination::Overlaps(Partition(11, 4000, 100), Partition(10, 0, 0), 999, 1001, 2048));
    // The range covers units 999 x 4 = 3996 up to, but not including, 1001 x 4 = 4004. The
    // partition at 4000 above is hit, and this one begins right behind the range.
    EXPECT_FALSE(ImageDestination::Overlaps(Partition(11, 4004, 100), Partition(10, 0, 0), 999, 1001, 2048));
    // A range whose units do not fit 64 bits is not wrapped round to a small
    // one: it is taken as touching everything.
    const quint64 huge = ~quint64(0) / 2;
    // The start would be 2^65 - 4 units. Cut to 64 bits, it would land near the top and the end at
    // 4, so a plain comparison with units 0 to 10 would find no overlap.
    EXPECT_TRUE(ImageDestination::Overlaps(Partition(11, 0, 10), Partition(10, 0, 0), huge, huge + 2, 2048));
}

TEST(ImageDestinationTest, RequiredSpaceIsTheDataAndTheTrailer)
{
    QTemporaryDir dir;
    FakeDestinationFs fs;
    // 1000000 sectors of 512 bytes make 512000000 bytes, and the trailer adds 516.
    EXPECT_EQ(ImageDestination::RequiredBytes(1000000, 512), 512000516u);
    fs.SetFreeBytes(512000516);
    // Free space equal to the need is enough; one byte less, as set next, is NoSpace.
    EXPECT_EQ(ImageDestination::EvaluateSpace(fs, dir.filePath("x.dmg"), 512000516).Result,
              ImageDestination::Verdict::Ok);
    fs.SetFreeBytes(512000515);
    EXPECT_EQ(ImageDestination::EvaluateSpace(fs, dir.filePath("x.dmg"), 512000516).Result,
              ImageDestination::Verdict::NoSpace);
    fs.SetFreeBytes(std::nullopt); // unknown counts as none
    EXPECT_EQ(ImageDestination::EvaluateSpace(fs, dir.filePath("x.dmg"), 1).Result,
              ImageDestination::Verdict::NoSpace);
}
