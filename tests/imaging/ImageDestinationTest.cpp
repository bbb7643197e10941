#include "imaging/ImageDestination.h"

#include "platform/fake/FakeDestinationFs.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ImageDestinationTest, ProposedNames)
{
    const QDateTime when(QDate(2026, 12, 12), QTime(3, 9, 32));
    EXPECT_EQ(ImageDestination::DefaultFileName(QStringLiteral("Macintosh HD"), when),
              QStringLiteral("Macintosh HD, Sat Dec 12 2026 03-09-32.dmg"));
    EXPECT_EQ(ImageDestination::DefaultFileName(QString(), when),
              QStringLiteral("Untitled-Image, Sat Dec 12 2026 03-09-32.dmg"));
    EXPECT_EQ(ImageDestination::DefaultFileName(QStringLiteral("a:b/c"), when),
              QStringLiteral("a-b-c, Sat Dec 12 2026 03-09-32.dmg"));
    EXPECT_EQ(ImageDestination::DefaultFileName(QStringLiteral("Диск"), when), QStringLiteral("Untitled-Image.dmg"));
}

TEST(ImageDestinationTest, AnswersOfTheSaveDialog)
{
    using P = ImageDestination::PathOutcome;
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
    fs.SetFreeBytes(quint64(1) << 40);
    using V = ImageDestination::Verdict;
    auto loc = [](quint64 device, quint64 disk, quint64 start, bool block) {
        DestinationFs::Location l;
        l.Valid = true;
        l.Device = device;
        l.Disk = disk;
        l.StartSector = start;
        l.IsBlockDevice = block;
        return l;
    };
    VOLUMEINFO disk;
    disk.MediaKind = MediaKindCode::BlockStorage;
    disk.SetDevicePath(QStringLiteral("/dev/sdb"));
    VOLUMEINFO volume = disk; // a volume read through its disk's node
    volume.ParentNumber = 1;
    volume.StartSector = 2048;
    volume.SectorCount = 1000;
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
        fs.SetLocation(dir.path(), c.dest);
        const quint64 start = c.source->ParentNumber ? 2048 : 0;
        const quint64 end = c.source->ParentNumber ? 3048 : 100000;
        EXPECT_EQ(ImageDestination::Evaluate(fs, dir.filePath("x.dmg"), *c.source, start, end, 512).Result, c.want)
            << c.name;
    }
    // A relative path is checked where it points.
    fs.SetLocation(dir.path(), loc(11, 10, 2048, false));
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_EQ(ImageDestination::Evaluate(fs, QStringLiteral("x.dmg"), volume, 2048, 3048, 512).Result,
              V::InsideSource);
    QDir::setCurrent(before);
}

TEST(ImageDestinationTest, RequiredSpaceIsTheDataAndTheTrailer)
{
    QTemporaryDir dir;
    FakeDestinationFs fs;
    EXPECT_EQ(ImageDestination::RequiredBytes(1000000, 512), 512000516u);
    fs.SetFreeBytes(512000516);
    EXPECT_EQ(ImageDestination::EvaluateSpace(fs, dir.filePath("x.dmg"), 512000516).Result,
              ImageDestination::Verdict::Ok);
    fs.SetFreeBytes(512000515);
    EXPECT_EQ(ImageDestination::EvaluateSpace(fs, dir.filePath("x.dmg"), 512000516).Result,
              ImageDestination::Verdict::NoSpace);
    fs.SetFreeBytes(std::nullopt); // unknown counts as none
    EXPECT_EQ(ImageDestination::EvaluateSpace(fs, dir.filePath("x.dmg"), 1).Result,
              ImageDestination::Verdict::NoSpace);
}
