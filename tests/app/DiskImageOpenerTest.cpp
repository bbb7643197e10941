/*
 * Builds disk image files in a temporary directory, data first and the encoded trailer last, and
 * checks what ReadImageRecord makes of them. An accepted image fills a VOLUMEINFO; a refused one
 * gives an Outcome that tells a foreign image from an undefined format. The tests start from a
 * trailer made by MakeTrailer, vary its fields or the file around it, and compare the record or
 * the reason.
 */
#include "app/DiskImageOpener.h"
#include "TestImages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Owns the directory of a test's images. QTemporaryDir deletes it with the files when the object
// goes, so an image has to be read while its ImageDir lives.
struct ImageDir
{
    QString Write(const QString &name, const QByteArray &data, const IMAGETRAILER &t)
    {
        const QString path = dir.path() + "/" + name;
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function that returns a QString.
        EXPECT_TRUE(WriteImageFile(path, data, t));
        return path;
    }
    // An image whose data is `dataBytes` of zeros, left sparse.
    QString WriteSparse(const QString &name, quint64 dataBytes, const IMAGETRAILER &t)
    {
        const QString path = dir.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_TRUE(file.resize(qint64(dataBytes)));
        // resize leaves the file position at 0; without the seek the trailer would land at the
        // start of the data instead of behind it.
        EXPECT_TRUE(file.seek(qint64(dataBytes)));
        EXPECT_EQ(file.write(t.Encode()), IMAGETRAILER::Size);
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

TEST(DiskImageOpenerTest, RemovableDiskImageBecomesARecord)
{
    ImageDir d;
    IMAGETRAILER t = MakeTrailer(MediaKindCode::ImageRemovableDisk, 4096);
    // The raw code 2 is expected back as FsClassCode::Fat.
    t.FsClassCode = 2;
    const QString path = d.Write("card.dmg", QByteArray(4096 * 512, '\0'), t);
    VOLUMEINFO r;
    ASSERT_EQ(DiskImageOpener::ReadImageRecord(path, &r), DiskImageOpener::Outcome::Accepted);
    EXPECT_EQ(r.DisplayName, path);
    EXPECT_EQ(r.DevicePath, path);
    // Counted in bytes, two for each UTF-16 unit: a path of 20 characters gives 40.
    EXPECT_EQ(r.DevicePathLength, quint32(path.size() * 2));
    EXPECT_EQ(r.MediaKind, MediaKindCode::ImageRemovableDisk);
    EXPECT_EQ(r.ParentNumber, 0u);
    EXPECT_EQ(r.FsClass, FsClassCode::Fat);
    EXPECT_EQ(r.SectorSize, 512u);
    EXPECT_EQ(r.SizeBytes, 4096ULL * 512);
    EXPECT_EQ(r.ImageTime, "Sun Dec 13 2026 , 10:00:00");
    EXPECT_FALSE(r.IpodMedia);
    // The size is carried by SizeBytes alone; the sector count stays 0.
    EXPECT_EQ(r.SectorCount, 0u);
    EXPECT_TRUE(DiskImageOpener::HoldsPartitionMap(r.MediaKind));
}

TEST(DiskImageOpenerTest, KindsSizesAndByteOrders)
{
    // units counts sectors of sectorSize bytes, so 1000 units of 4096 give 4096000 bytes. flag
    // selects the byte order the trailer is written in, 0 for big-endian.
    struct Case {
        const char *name;
        MediaKindCode kind;
        quint64 units;
        quint32 sectorSize;
        quint8 flag;
        quint64 sizeBytes;
        bool ipod;
        quint32 hfsStart;
    } cases[] = {
        {"ipod disk with 4 KiB sectors", MediaKindCode::ImageIpodDisk, 1000, 4096, 1, 4096000, true, 0},
        {"volume", MediaKindCode::ImageVolume, 100, 512, 1, 51200, false, 2},
        {"written big-endian", MediaKindCode::ImageFixedDisk, 0x01020304, 512, 0, 0x01020304ULL * 512, false, 0},
        // the sector size follows the trailer's byte order like the other numbers
        {"big-endian ipod disk", MediaKindCode::ImageIpodDisk, 10, 4096, 0, 40960, true, 0},
        {"optical", MediaKindCode::ImageOpticalDisc, 4000, 512, 1, 4000 * 512, false, 0},
    };
    for (const Case &c : cases) {
        ImageDir d;
        // Sparse because the third case has 0x01020304 * 512 bytes of data, more than 8 GB.
        const QString path = d.WriteSparse("x.dmg", c.sizeBytes, MakeTrailer(c.kind, c.units, c.sectorSize, c.flag));
        VOLUMEINFO r;
        // Fatal, since the checks below would otherwise compare a record that was not filled.
        ASSERT_EQ(DiskImageOpener::ReadImageRecord(path, &r), DiskImageOpener::Outcome::Accepted) << c.name;
        EXPECT_EQ(r.MediaKind, c.kind) << c.name;
        EXPECT_EQ(r.SizeBytes, c.sizeBytes) << c.name;
        EXPECT_EQ(r.SectorSize, c.sectorSize) << c.name;
        EXPECT_EQ(r.IpodMedia, c.ipod) << c.name;
        EXPECT_EQ(r.HfsStartSector, c.hfsStart) << c.name;
    }
}

TEST(DiskImageOpenerTest, RefusalsAndTheirReasons)
{
    ImageDir d;
    // Two units of 512 bytes match the 1024 data bytes written below, so a refusal comes from the
    // one thing changed.
    const IMAGETRAILER good = MakeTrailer(MediaKindCode::ImageFixedDisk, 2);
    IMAGETRAILER foreign = good;
    foreign.Signature[3] = 'X';
    IMAGETRAILER noSectorSize = good;
    noSectorSize.SourceSectorSize = 0;
    using O = DiskImageOpener::Outcome;
    VOLUMEINFO r;
    // The trailer and data are good; only the capitals in the extension differ, so the extension
    // is compared by case.
    EXPECT_EQ(DiskImageOpener::ReadImageRecord(d.Write("upper.DMG", QByteArray(1024, 0), good), &r), O::UndefinedFormat);
    EXPECT_EQ(DiskImageOpener::ReadImageRecord(d.dir.path() + "/missing.dmg", &r), O::UndefinedFormat);
    EXPECT_EQ(DiskImageOpener::ReadImageRecord(d.Write("foreign.dmg", QByteArray(1024, 0), foreign), &r), O::ForeignImage);
    EXPECT_EQ(DiskImageOpener::ReadImageRecord(d.Write("odd.dmg", QByteArray(1024, 0), noSectorSize), &r), O::UndefinedFormat);

    QFile shortFile(d.dir.path() + "/short.dmg");
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(good.Encode().left(300));
    // Closing flushes the buffered bytes, so the reader finds them in the file.
    shortFile.close();
    EXPECT_EQ(DiskImageOpener::ReadImageRecord(shortFile.fileName(), &r), O::ForeignImage);

    // Codes out of range: image type, file-system class.
    IMAGETRAILER badType = good;
    badType.ImageType = 3;
    IMAGETRAILER badClass = good;
    badClass.FsClassCode = 200;
    EXPECT_EQ(DiskImageOpener::ReadImageRecord(d.Write("type.dmg", QByteArray(1024, 0), badType), &r), O::UndefinedFormat);
    EXPECT_EQ(DiskImageOpener::ReadImageRecord(d.Write("class.dmg", QByteArray(1024, 0), badClass), &r), O::UndefinedFormat);

    // A path that does not fit a record's device path is refused, not cut.
    const QString longName = QString(140, QLatin1Char('a')) + ".dmg";
    EXPECT_EQ(DiskImageOpener::ReadImageRecord(d.dir.path() + "/" + longName, &r), O::UndefinedFormat);
}

// The unit count is not trusted: a count that passes the end of the file, or
// whose bytes wrap 64 bits, gives the data that is there.
TEST(DiskImageOpenerTest, SizeIsCutToTheDataInFrontOfTheTrailer)
{
    ImageDir d;
    VOLUMEINFO r;
    // A wrapped product can look valid: 2^56 * 512 becomes 0, which passes a plain upper limit of
    // 4096. The limit has to hold for the true product, here at most 4096 / 512 = 8 units.
    const struct { quint64 units; quint32 sectorSize; MediaKindCode kind; quint64 size; } cases[] = {
        {1000000, 512, MediaKindCode::ImageFixedDisk, 4096},              // past the end
        {quint64(1) << 56, 512, MediaKindCode::ImageFixedDisk, 4096},     // x 512 wraps to 0
        {(quint64(1) << 52) + 2, 4096, MediaKindCode::ImageIpodDisk, 4096}, // x 4096 wraps to 8192
        {8, 512, MediaKindCode::ImageFixedDisk, 4096},                    // exactly there
        {3, 512, MediaKindCode::ImageFixedDisk, 1536},                    // less is kept
    };
    for (const auto &c : cases) {
        const QString path = d.Write("cut.dmg", QByteArray(4096, '\0'), MakeTrailer(c.kind, c.units, c.sectorSize));
        ASSERT_EQ(DiskImageOpener::ReadImageRecord(path, &r), DiskImageOpener::Outcome::Accepted) << c.units;
        // The limit is the 4096 data bytes, not the file's length, which includes the trailer.
        EXPECT_EQ(r.SizeBytes, c.size) << c.units;
    }
}
