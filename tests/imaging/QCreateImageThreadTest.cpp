/*
 * Runs an imaging thread against a fake card and checks what it tells its listeners and leaves
 * behind. ThreadRig ties together the fake source, the device list, a temporary folder and one
 * request. A test connects to the thread's signals first, then calls Run, which waits for the
 * thread to finish, and only then reads what was collected. A rig can run again with a changed
 * request, and its device list carries over.
 */
#include "ImagingTestKit.h"

#include "device/DeviceList.h"
#include "imaging/QCreateImageThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace imagingtest;

namespace {

const QString kDisk = QStringLiteral("/dev/fake-card");

// Members are destroyed in reverse order, so the thread goes before the flags, the device list and
// the source it works with. Keep it declared after them.
struct ThreadRig
{
    ThreadRig()
    {
        fake = std::make_shared<FakeSectorSource>();
        scoped = std::make_unique<ScopedSectorSource>(fake);
        fake->SetImage(kDisk, StampedSectors(9000));
        request.Source.MediaKind = MediaKindCode::BlockStorage;
        request.Source.Removable = true;
        request.Source.SetDisplayName(QStringLiteral("CARD"));
        request.Source.SetDevicePath(kDisk);
        request.Source.SectorSize = 512;
        request.ImagePath = dir.filePath(QStringLiteral("card.dmg"));
        // One past the last sector: sectors 0 to 8999 give an image of 9000 * 512 = 4608000 bytes.
        request.EndSector = 9000;
    }

    // Runs one request to its end; the queued signals are delivered.
    bool Run()
    {
        QEventLoop loop;
        // Connected before the start, so that a run that ends at once still stops the loop: the
        // quit is queued to this thread and waits for exec.
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
        // Bounds the wait: if the thread hangs, the loop ends after 30 seconds, isFinished is
        // false and so Run returns false.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        if (!thread.StartImaging(request))
            return false;
        loop.exec();
        QCoreApplication::processEvents();
        return thread.isFinished();
    }

    std::shared_ptr<FakeSectorSource> fake;
    std::unique_ptr<ScopedSectorSource> scoped;
    std::atomic<bool> abort{false}, busy{false};
    DeviceList devices;
    QCreateImageThread thread{abort, busy, devices};
    QTemporaryDir dir;
    ImagingRequest request;
    QObject context; // the signals' lambdas run on the test's thread
};

} // namespace

TEST(QCreateImageThreadTest, AFinishedImageIsReportedAndEnteredIntoTheDeviceList)
{
    ThreadRig rig;
    int success = 0;
    QList<qulonglong> steps;
    QStringList texts, names;
    QObject::connect(&rig.thread, &QCreateImageThread::toolBarOptionsForCreateImage_OnSuccess, &rig.context, [&] { ++success; });
    QObject::connect(&rig.thread, &QCreateImageThread::CreateImageProgressValue, &rig.context, [&](qulonglong v) { steps << v; });
    // Connected without a context object, so the lambda runs directly in the thread that emits;
    // read texts only once Run has returned true.
    QObject::connect(&rig.thread, &QCreateImageThread::CreateImageSectorRead,
                     [&](const QString &reading, const QString &) { texts << reading; });
    QObject::connect(&rig.thread, &QCreateImageThread::CreateImageDisplayLable,
                     [&](const QString &name, quint64, quint64, uint) { names << name; });
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(success, 1);
    EXPECT_FALSE(rig.busy);
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.first(), 0u);
    EXPECT_EQ(steps.last(), 6694u);
    EXPECT_EQ(names, QStringList{QStringLiteral("CARD")});
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), QStringLiteral("Reading Sector  9000  of  9000"));
    const QList<VolumeRef> records = rig.devices.Records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]->DevicePath, rig.request.ImagePath);
    EXPECT_EQ(records[0]->MediaKind, MediaKindCode::ImageRemovableDisk);
    EXPECT_EQ(records[0]->SizeBytes, 9000u * 512);

    // The same image made again replaces its record.
    rig.request.ReplaceExisting = true;
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.devices.Count(), 1);
}

TEST(QCreateImageThreadTest, AFailedImageIsReportedAsAFailureWithoutFileOrRecord)
{
    ThreadRig rig;
    // 4096 bytes are 8 sectors, far below the 4608000 bytes requested, so the writer reports
    // ENOSPC during the copy.
    rig.thread.SetWriterFactory([] { return std::make_unique<FullDiskWriter>(4096); });
    int success = 0, full = 0;
    QStringList failed;
    QObject::connect(&rig.thread, &QCreateImageThread::toolBarOptionsForCreateImage_OnSuccess, &rig.context, [&] { ++success; });
    QObject::connect(&rig.thread, &QCreateImageThread::DiskSpaceFullWarning, &rig.context, [&] { ++full; });
    QObject::connect(&rig.thread, &QCreateImageThread::CreateImageFailed, &rig.context, [&](const QString &t) { failed << t; });
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(success, 0);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().contains(QStringLiteral("full")));
    EXPECT_EQ(full, 1);
    // The part written before the destination filled up must be gone, unlike the part copied from
    // a dying source disk in the next test.
    EXPECT_FALSE(QFile::exists(rig.request.ImagePath));
    EXPECT_TRUE(rig.devices.IsEmpty());
    EXPECT_EQ(rig.thread.LastEnding(), QCreateImageThread::Ending::Failed);
}

// Unreadable sectors reach the user: counted in a finished run, and a disk
// that stops answering ends the run as failed, its copied part kept.
TEST(QCreateImageThreadTest, UnreadableSectorsAreToldAndADyingDiskFailsTheRun)
{
    ThreadRig rig;
    for (quint64 s : {7, 8, 4000})
        rig.fake->AddUnreadable(kDisk, s * 512, 512);
    int success = 0;
    QStringList failed;
    QObject::connect(&rig.thread, &QCreateImageThread::toolBarOptionsForCreateImage_OnSuccess, &rig.context, [&] { ++success; });
    QObject::connect(&rig.thread, &QCreateImageThread::CreateImageFailed, &rig.context, [&](const QString &t) { failed << t; });
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(success, 1);
    EXPECT_EQ(rig.thread.LastResult().BadSectorCount, 3u);
    EXPECT_EQ(QCreateImageThread::UnreadableText(rig.thread.LastResult().BadSectorCount),
              QStringLiteral("3 sectors could not be read and are stored as zeros."));
    EXPECT_EQ(QCreateImageThread::UnreadableText(0), QString());

    // The stretch is as long as the copier's own limit, so it follows that constant if it changes.
    // Before it lie 3 * 2048 = 6144 sectors, numbered 0 to 6143, so it starts at sector 6144 and
    // fills the rest of the disk.
    const quint64 limit = ImageCopier::UnreadableStretchBytes / 512;
    const quint64 count = 3 * 2048 + limit;
    rig.fake->SetImage(kDisk, StampedSectors(count));
    rig.fake->AddUnreadable(kDisk, 3 * 2048 * 512, limit * 512);
    rig.request.EndSector = count;
    rig.request.ImagePath = rig.dir.filePath(QStringLiteral("dying.dmg"));
    ASSERT_TRUE(rig.Run());
    // Still 1 from the first run; the dying disk must not add a success.
    EXPECT_EQ(success, 1);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(rig.thread.LastEnding(), QCreateImageThread::Ending::Failed);
    EXPECT_TRUE(failed[0].startsWith(QStringLiteral("The disk could not be read from sector 6144 on (8 MB in a row)")))
        << qPrintable(failed[0]);
    EXPECT_TRUE(failed[0].contains(QStringLiteral("The 6144 sectors copied before it were kept in the image.")));
    // The part copied is an image the program can scan.
    ASSERT_EQ(rig.devices.Count(), 2);
    EXPECT_EQ(rig.devices.Records().last()->DevicePath, rig.request.ImagePath);
    // Sized by what was copied, 6144 * 512 = 3145728 bytes, not by the EndSector asked for.
    EXPECT_EQ(rig.devices.Records().last()->SizeBytes, 6144u * 512);
}

TEST(QCreateImageThreadTest, ProgressTexts)
{
    // Compared to the letter, spaces included: one space stands before "of" here, two in the next
    // text.
    EXPECT_EQ(QCreateImageThread::ReadingText(0, 1000, false), QStringLiteral("Reading Sector  0 of  1000"));
    EXPECT_EQ(QCreateImageThread::ReadingText(1000, 1000, true), QStringLiteral("Reading Sector  1000  of  1000"));
    EXPECT_EQ(QCreateImageThread::ProcessedText(0, 1000), QStringLiteral("Processed 0 MB of 0MB"));
    // Sectors become whole megabytes: 4096 * 512 = 2097152 bytes is 2 MB and 10240 sectors are 5
    // MB, while the 1000 sectors above, 512000 bytes, show as 0MB.
    EXPECT_EQ(QCreateImageThread::ProcessedText(4096, 10240), QStringLiteral("Processed 2 MB of 5MB"));
}
