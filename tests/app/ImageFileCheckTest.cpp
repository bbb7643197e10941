/*
 * Checks how an image file is judged by the trailer at its end, and which row, if any, it gets in
 * the image list. Each test writes small files into a temporary folder and runs them through a
 * table of expected results. The first puts every file through both the general check and the
 * resume's check, so the two cannot drift apart unnoticed. The second varies type code, byte order
 * and file name to see which row kind comes out.
 */
#include "app/ImageFileCheck.h"
#include "ResumeTestImages.h"
#include "resume/SavedScanSource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using Verdict = ImageFileCheck::Verdict;

TEST(ImageFileCheckTest, OnlyRegularFilesWithOurSignatureAreAccepted)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const IMAGETRAILER good = MakeTrailer(MediaKindCode::ImageFixedDisk, 8);
    WriteImageFile(d + "good.dmg", QByteArray(4096, 0), good);
    WriteImageFile(d + "big_endian.dmg", QByteArray(4096, 0), MakeTrailer(MediaKindCode::ImageIpodDisk, 8, 4096, 0));
    WriteImageFile(d + "optical.img", QByteArray(4096, 0), MakeTrailer(MediaKindCode::ImageOpticalDisc, 8));

    // A copy of the accepted trailer with one byte changed, so only the signature can cause the
    // refusal.
    IMAGETRAILER foreign = good;
    foreign.Signature[0] = 'X';
    WriteImageFile(d + "bad_magic.dmg", QByteArray(4096, 0), foreign);
    // The trailer's bytes one place further on: the signature is no longer at 141.
    WriteImageFile(d + "shifted.dmg", QByteArray(4095, 0), good);
    QFile shifted(d + "shifted.dmg");
    ASSERT_TRUE(shifted.open(QIODevice::Append));
    // The explicit length is needed: as a plain C string, "\0" is empty and nothing would be
    // written. The file is then 4095 + 516 + 1 = 4612 bytes, as long as the good one (4096 + 516),
    // so its size cannot give it away.
    shifted.write("\0", 1);
    shifted.close();
    // A trailer cut short: the file ends before its 516 bytes.
    QFile truncated(d + "truncated.dmg");
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // 300 bytes still reach past offset 141, where the signature starts, so it is the missing
    // length that must lead to the refusal.
    truncated.write(good.Encode().left(300));
    // Closing flushes the buffered bytes, so the checks below read the whole 300.
    truncated.close();
    ASSERT_TRUE(QDir().mkdir(d + "folder.dmg"));
    // Mode 0600 lets the owner read and write, so missing permission is not what makes the pipe
    // unopenable.
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "pipe.dmg").constData(), 0600), 0);

    // The resume's test of a saved scan's image is the same check, for
    // ".dmg" files only.
    const struct {
        const char *name;
        Verdict want;
        bool resumable;
    } cases[] = {
        {"good.dmg", Verdict::Accepted, true},
        {"big_endian.dmg", Verdict::Accepted, true}, // any type code, either byte order
        {"optical.img", Verdict::Accepted, false},   // the name does not count here
        {"bad_magic.dmg", Verdict::NotOurs, false},
        {"shifted.dmg", Verdict::NotOurs, false},
        {"truncated.dmg", Verdict::NotOurs, false},
        {"missing.dmg", Verdict::Unopenable, false},
        {"folder.dmg", Verdict::Unopenable, false},
        {"pipe.dmg", Verdict::Unopenable, false},
    };
    QElapsedTimer clock;
    clock.start();
    for (const auto &c : cases) {
        EXPECT_EQ(ImageFileCheck::Check(d + c.name), c.want) << c.name;
        EXPECT_EQ(SavedScanSource::IsValidImageFile(d + c.name), c.resumable) << c.name;
    }
    // An empty path is accepted, unlike the path of a missing file, which is Unopenable.
    EXPECT_EQ(ImageFileCheck::Check(QString()), Verdict::Accepted);
    // The FIFO was refused without being opened (an open would block for good).
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(ImageFileCheck::ImageListKind(d + "pipe.dmg"), ImageFileCheck::NoRow);
}

// Fixed and removable disks share one row kind and volumes have their own, while optical and iPod
// images get none. The name counts here: capitals.DMG holds a fixed disk yet gets no row, since
// the extension is matched by case.
TEST(ImageFileCheckTest, ListKindsByTypeCodeNameAndByteOrder)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    using ResumeTestImages::SmallImage;
    const struct {
        // SmallImage hands back the path, so the files are made while the table is being filled.
        QString path;
        ImageFileCheck::ListKind want;
    } cases[] = {
        {SmallImage(d + "fixed.dmg", MediaKindCode::ImageFixedDisk), ImageFileCheck::DiskImageRow},
        {SmallImage(d + "removable.dmg", MediaKindCode::ImageRemovableDisk), ImageFileCheck::DiskImageRow},
        {SmallImage(d + "fixed_be.dmg", MediaKindCode::ImageFixedDisk, 0), ImageFileCheck::DiskImageRow},
        {SmallImage(d + "volume.dmg", MediaKindCode::ImageVolume), ImageFileCheck::VolumeImageRow},
        {SmallImage(d + "optical.dmg", MediaKindCode::ImageOpticalDisc), ImageFileCheck::NoRow},
        {SmallImage(d + "ipod.dmg", MediaKindCode::ImageIpodDisk), ImageFileCheck::NoRow},
        {SmallImage(d + "ipod_volume.dmg", MediaKindCode::ImageIpodVolume), ImageFileCheck::NoRow},
        {SmallImage(d + "capitals.DMG", MediaKindCode::ImageFixedDisk), ImageFileCheck::NoRow},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageFileCheck::ImageListKind(c.path), c.want) << c.path.toStdString();
}
