#include "device/DeviceLoad.h"

#include "device/DeviceList.h"
#include "device/DiskSurvey.h"
#include "device/RobustReader.h"

#include "FakeDisks.h"
#include "WaitFor.h"

#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(DeviceLoad, BuiltOnTheLoaderThreadAndSwappedInWhole)
{
    FakeDisks fake;
    fake.AddDisk("sda", MbrDiskBytes());
    fake.AddDisk("sdb", GptDiskBytes());
    WholeMedium lost;
    lost.BsdName = QStringLiteral("sdq");
    lost.RegistryName = QStringLiteral("Reader Media");
    fake.Enumerator->Media.append(lost);

    // What the windows see meanwhile: the old list with an image record.
    g_DeviceList.Clear(true);
    VOLUMEINFO image;
    image.SetDevicePath(QStringLiteral("/home/u/card.dmg"));
    image.MediaKind = MediaKindCode::ImageRemovableDisk;
    g_DeviceList.Append(image);

    DeviceLoadResult result;
    QThread *loader = QThread::create([&] { result = DeviceLoad::Run(*fake.Services); });
    loader->start();
    ASSERT_TRUE(loader->wait(30000));
    delete loader;
    ASSERT_EQ(g_DeviceList.Count(), 1); // untouched by the loader thread
    EXPECT_EQ(result.SizeMissing, QStringList({"Reader Media"}));
    ASSERT_EQ(result.Devices.size(), 2 + 3);

    DeviceLoad::Install(result);
    const QList<VolumeRef> records = g_DeviceList.Records();
    ASSERT_EQ(records.size(), 5);
    for (int i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->DeviceNumber, quint32(i + 1));
        EXPECT_EQ(records[i]->DevicePath, result.Devices[i].DevicePath);
    }
    EXPECT_EQ(g_NextDeviceNumber.load(), 6u);
    // Each volume finds its disk again by number.
    for (const VolumeRef &r : records) {
        if (!r->IsVolume())
            continue;
        const VolumeRef disk = g_DeviceList.FindParent(*r);
        ASSERT_TRUE(disk);
        EXPECT_EQ(disk->DevicePath, r->DevicePath);
    }
    g_DeviceList.Clear(true);
}

// The records of one disk of a load, by device path: the disk's own first.
QList<VOLUMEINFO> RecordsOf(const DeviceLoadResult &result, const QString &path)
{
    QList<VOLUMEINFO> records;
    for (const VOLUMEINFO &r : result.Devices)
        if (r.DevicePath == path)
            r.IsVolume() ? records.append(r) : records.prepend(r);
    return records;
}

// Disk names told to the late-listing handler while it is set.
struct LateListings
{
    LateListings()
    {
        DiskSurvey::Instance().SetLateHandler([this](const QString &disk) {
            QMutexLocker lock(&mutex);
            disks << disk;
        });
    }
    ~LateListings() { DiskSurvey::Instance().SetLateHandler(nullptr); }
    QStringList Told()
    {
        QMutexLocker lock(&mutex);
        return disks;
    }
    QMutex mutex;
    QStringList disks;
};

// A card whose reads hang (a reader waiting for its time-out) holds no other
// disk and no load: the load lists the disk that answers whole, and the card
// as still being read, alone the first time and with its last listing after.
// A load meanwhile reads nothing more of the card; once the card's listing
// comes in, the handler is told and the next load shows it without reading
// the card again.
TEST(DeviceLoad, ACardWhoseReadsHangHoldsUpNoOtherDisk)
{
    FakeDisks fake;
    fake.AddDisk("sda", MbrDiskBytes());
    fake.AddDisk("sdc", GptDiskBytes(), 512, "Card Reader");
    const QString card = QStringLiteral("/dev/sdc");
    LateListings late;
    DeviceLoadWait wait;
    wait.PatienceMs = 2000;
    const auto load = [&] { return DeviceLoad::Run(fake.Services, wait); };

    fake.Held->Hold(card);
    DeviceLoadResult result = load();
    ASSERT_EQ(RecordsOf(result, "/dev/sda").size(), 3); // the disk and its two volumes
    EXPECT_FALSE(RecordsOf(result, "/dev/sda").first().ListingPending);
    ASSERT_EQ(RecordsOf(result, card).size(), 1);
    EXPECT_TRUE(RecordsOf(result, card).first().ListingPending);
    EXPECT_EQ(RecordsOf(result, card).first().DisplayName, "Card Reader Media");
    EXPECT_EQ(result.PendingDisks, 1);
    EXPECT_EQ(result.Devices.first().DevicePath, "/dev/sda") << "the disks stay in the system's order";

    ASSERT_TRUE(fake.Held->WaitUntilWaiting(card, 1, 30000));
    const int asked = fake.Held->Asked(card);
    result = load();
    EXPECT_TRUE(RecordsOf(result, card).first().ListingPending);
    EXPECT_EQ(fake.Held->Asked(card), asked) << "a second listing of the card began";
    EXPECT_TRUE(late.Told().isEmpty());

    fake.Held->LetGo(card);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !late.Told().isEmpty(); }));
    EXPECT_EQ(late.Told(), QStringList({"sdc"}));
    const int listed = fake.Held->Asked(card);
    result = load();
    ASSERT_EQ(RecordsOf(result, card).size(), 2);
    EXPECT_FALSE(RecordsOf(result, card).first().ListingPending);
    const VOLUMEINFO volume = RecordsOf(result, card).last();
    EXPECT_EQ(volume.StartSector, 2048u);
    EXPECT_EQ(fake.Held->Asked(card), listed) << "the card was read again";
    EXPECT_EQ(result.PendingDisks, 0);

    // Slow again: its last listing stands, the chosen volume in its place.
    fake.Held->Hold(card);
    result = load();
    ASSERT_EQ(RecordsOf(result, card).size(), 2);
    EXPECT_TRUE(RecordsOf(result, card).first().ListingPending);
    EXPECT_EQ(RecordsOf(result, card).last().StartSector, volume.StartSector);
    EXPECT_EQ(RecordsOf(result, card).last().SectorCount, volume.SectorCount);
    EXPECT_EQ(RecordsOf(result, card).last().ParentNumber, RecordsOf(result, card).first().DeviceNumber);
    fake.Held->LetGo(card);
}

// A card that no longer answers is judged as a scan judges its source: a few
// failed reads, then it is listed as a disk that does not answer, and
// nothing more is asked of it, by the walk or by the system's tools. The
// next load asks it once whether it answers again; put back, it is listed
// whole.
TEST(DeviceLoad, ACardThatNoLongerAnswersIsListedAsSuchAfterAFewReads)
{
    FakeDisks fake;
    fake.AddDisk("sda", MbrDiskBytes());
    fake.AddDisk("sdc", GptDiskBytes(), 512, "Card Reader");
    const QString card = QStringLiteral("/dev/sdc");
    fake.Sectors->DieAfterReads(card, 0, FakeSectorSource::AfterDeath::NothingAnswers);

    DeviceLoadResult result = DeviceLoad::Run(*fake.Services);
    ASSERT_EQ(RecordsOf(result, card).size(), 1);
    EXPECT_TRUE(RecordsOf(result, card).first().NotAnswering);
    EXPECT_FALSE(RecordsOf(result, card).first().NotOpened);
    EXPECT_LE(fake.Sectors->ReadsSinceDeath(card), int(RobustReader::MostProbesPerJudgement) + 2);
    for (const QString &question : fake.Tools->AskedSoFar())
        EXPECT_FALSE(question.contains("sdc")) << "asked the tools " << question.toStdString();
    EXPECT_EQ(RecordsOf(result, "/dev/sda").size(), 3);

    const int asked = fake.Sectors->ReadsSinceDeath(card);
    result = DeviceLoad::Run(*fake.Services);
    EXPECT_TRUE(RecordsOf(result, card).first().NotAnswering);
    EXPECT_EQ(fake.Sectors->ReadsSinceDeath(card), asked + 1);

    fake.Sectors->DieAfterReads(card, -1);
    result = DeviceLoad::Run(*fake.Services);
    ASSERT_EQ(RecordsOf(result, card).size(), 2);
    EXPECT_FALSE(RecordsOf(result, card).first().NotAnswering);
    EXPECT_EQ(RecordsOf(result, card).last().StartSector, 2048u);
}

// A load told to stop (its loader goes away as the program quits) stops
// waiting for a disk whose reads hang.
TEST(DeviceLoad, ALoadToldToStopWaitsNoLonger)
{
    FakeDisks fake;
    fake.AddDisk("sda", MbrDiskBytes());
    fake.AddDisk("sdc", GptDiskBytes(), 512, "Card Reader");
    fake.Held->Hold("/dev/sdc");
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    DeviceLoadWait wait; // no limit but the stop
    wait.Stop = &stop;
    QThread *loader = QThread::create([&] {
        DeviceLoad::Run(fake.Services, wait);
        ended = true;
    });
    loader->start();
    ASSERT_TRUE(fake.Held->WaitUntilWaiting("/dev/sdc", 1, 30000));
    EXPECT_FALSE(ended);
    stop = true;
    EXPECT_TRUE(loader->wait(30000));
    EXPECT_EQ(fake.Held->Waiting("/dev/sdc"), 1) << "the load waited for the card";
    delete loader;
}

} // namespace
