// A FAT32 card made with mkfs.vfat and mtools whose boot sector keeps
// plausible but wrong values while its backup at sector 6 is intact: the
// reader takes the copy that describes the volume on the disk, and where
// neither does, it searches the sectors and says so.
#include "../FsTestSupport.h"

#include "MtoolsImage.h"

#include "device/ScopedSectorSource.h"
#include "fs/fat/CDosPartition.h"
#include "platform/fake/FakeSectorSource.h"

#include <QtEndian>

using namespace fstest;

namespace {

const QString kBootChoicePath = QStringLiteral("/memory/boot-choice.img");

struct FatBootChoiceCard : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    QByteArray photo = MediaBytes(QStringLiteral("photo_exif.jpg"));
    QByteArray picture = MediaBytes(QStringLiteral("picture.png"));

    // 40 MiB of one-sector clusters: photos in DCIM, one in the root, one
    // deleted.
    QByteArray Make()
    {
        MtoolsImage image;
        EXPECT_TRUE(MtoolsImage::Missing().isEmpty()) << MtoolsImage::Missing().toStdString();
        EXPECT_TRUE(image.Format(40 << 20, {"-F", "32", "-s", "1", "-n", "CARD"})) << image.Error().toStdString();
        EXPECT_TRUE(image.MakeFolder(QStringLiteral("DCIM")));
        EXPECT_TRUE(image.Put(photo, QStringLiteral("DCIM/IMG_0001.JPG")));
        EXPECT_TRUE(image.Put(picture, QStringLiteral("DCIM/IMG_0002.PNG")));
        EXPECT_TRUE(image.Put(photo, QStringLiteral("DCIM/IMG_0003.JPG")));
        EXPECT_TRUE(image.Put(picture, QStringLiteral("ROOT.PNG")));
        EXPECT_TRUE(image.Delete(QStringLiteral("DCIM/IMG_0002.PNG")));
        return image.Bytes();
    }
};

void Patch(QByteArray &bytes, qsizetype at, const QByteArray &with)
{
    bytes.replace(at, with.size(), with);
}

TEST_F(FatBootChoiceCard, APlausibleButWrongBootSectorGivesWayToItsIntactBackup)
{
    const QByteArray clean = Make();
    ASSERT_FALSE(clean.isEmpty());
    struct Case
    {
        const char *what;
        qsizetype offset;
        QByteArray bytes;
        VolumeSetupResult setup;
    };
    // Each case changes the boot sector only (sector 0); the backup keeps
    // the volume's true values.
    const Case cases[] = {
        {"intact", 0, QByteArray(), VolumeSetupResult::Ready},
        {"FAT16 FAT size 0 -> 136: the volume reads as FAT16", 22, QByteArray::fromHex("8800"),
         VolumeSetupResult::FromBackup},
        {"sectors per cluster 1 -> 8", 13, QByteArray::fromHex("08"), VolumeSetupResult::FromBackup},
        {"sectors per cluster 1 -> 128", 13, QByteArray::fromHex("80"), VolumeSetupResult::FromBackup},
        {"reserved sectors 32 -> 65535", 14, QByteArray::fromHex("ffff"), VolumeSetupResult::FromBackup},
        {"volume label changed", 71, QByteArray("OTHERNAME  "), VolumeSetupResult::Ready},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = clean;
        Patch(bytes, c.offset, c.bytes);
        source->SetImage(kBootChoicePath, bytes);
        ScanRun<CDosPartition> run;
        run.Run(kBootChoicePath, 512, 0, quint64(bytes.size()) / 512);
        EXPECT_EQ(run.reader.LastSetupResult(), c.setup);
        EXPECT_EQ(run.reader.Kind(), FatKind::Fat32);
        EXPECT_EQ(run.reader.Boot().SectorsPerCluster, 1);
        const auto files = run.FilesByPath();
        for (const auto &[path, data] : {std::pair{"/DCIM/IMG_0001.JPG", photo}, std::pair{"/DCIM/IMG_0003.JPG", photo},
                                         std::pair{"/ROOT.PNG", picture}}) {
            const RecordingSink::Entry *e = files.value(QString::fromLatin1(path), nullptr);
            ASSERT_NE(e, nullptr) << path;
            EXPECT_EQ(ReadBack(run.reader, e->Record), data) << path;
        }
        const RecordingSink::Entry *deleted = nullptr;
        for (const RecordingSink::Entry *e : run.sink.Files())
            if (e->Record.Deleted && SamePath(run.sink.PathOf(*e, run.reader.RootId()),
                                               QStringLiteral("/DCIM/IMG_0002.PNG"), true))
                deleted = e;
        ASSERT_NE(deleted, nullptr);
        EXPECT_EQ(ReadBack(run.reader, deleted->Record), picture);
    }
}

TEST_F(FatBootChoiceCard, WhereNeitherCopyDescribesTheVolumeItsSectorsAreSearched)
{
    QByteArray bytes = Make();
    ASSERT_FALSE(bytes.isEmpty());
    // Both copies moved their FAT and root far from where they are.
    for (qsizetype sector : {0, 6})
        Patch(bytes, sector * 512 + 14, QByteArray::fromHex("ff7f"));
    // ... each in its own way.
    Patch(bytes, 13, QByteArray::fromHex("02"));
    source->SetImage(kBootChoicePath, bytes);
    ScanRun<CDosPartition> run;
    run.Run(kBootChoicePath, 512, 0, quint64(bytes.size()) / 512);
    EXPECT_EQ(run.reader.LastSetupResult(), VolumeSetupResult::Refused);
    EXPECT_TRUE(run.reader.AbsoluteSectors());
    // The sector search still finds the photos by their content.
    int photos = 0;
    for (const RecordingSink::Entry *e : run.sink.Files())
        photos += ReadBack(run.reader, e->Record) == photo;
    EXPECT_GE(photos, 2);
}

} // namespace
