#include "device/DeviceLoad.h"

#include "device/DeviceList.h"
#include "device/DiskSurvey.h"
#include "device/RobustReader.h"
#include "device/UnansweringDisks.h"

#include "FakeDisks.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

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
// loads after it ask it nothing at all, also once a new piece of work (a
// scan of another disk) began: each would cost a dying card reads that wait
// for its time-out, and a load follows every disk that comes or goes.
TEST(DeviceLoad, ACardFoundNotToAnswerIsAskedNothingByTheLoadsAfter)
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
    const int asked = fake.Sectors->ReadsSinceDeath(card);
    EXPECT_GE(asked, 1);
    EXPECT_LE(asked, int(RobustReader::MostProbesPerJudgement) + 2);
    EXPECT_EQ(RecordsOf(result, "/dev/sda").size(), 3);

    for (int load = 1; load <= 3; ++load) {
        SCOPED_TRACE(load);
        if (load == 3)
            RobustReader::BeginNewWork(); // a scan of another disk
        result = DeviceLoad::Run(*fake.Services);
        ASSERT_EQ(RecordsOf(result, card).size(), 1);
        EXPECT_TRUE(RecordsOf(result, card).first().NotAnswering);
        EXPECT_FALSE(RecordsOf(result, card).first().ListingPending);
        EXPECT_EQ(RecordsOf(result, card).first().DisplayName, "Card Reader Media");
        EXPECT_EQ(result.PendingDisks, 0);
        EXPECT_EQ(fake.Sectors->ReadsSinceDeath(card), asked) << "a later load asked the card again";
        EXPECT_EQ(RecordsOf(result, "/dev/sda").size(), 3);
    }
    for (const QString &question : fake.Tools->AskedSoFar())
        EXPECT_FALSE(question.contains("sdc")) << "asked the tools " << question.toStdString();
}

// A card found not to answer is asked again once it is attached anew (the
// disk watch reports it, or another medium stands at its node) or once the
// user asks for it (a scan of it begins); put back in, it is then listed
// whole. Put back in silently, it is not asked: nothing told of it.
TEST(DeviceLoad, ACardAttachedAnewOrAskedForIsAskedAgain)
{
    const QString card = QStringLiteral("/dev/sdc");
    const struct
    {
        const char *what;
        std::function<void(FakeDisks &)> change;
        bool asked;
        bool answers;
    } cases[] = {
        {"attached anew, still dead", [](FakeDisks &) { UnansweringDisks::Instance().AttachedAnew("sdc"); }, true,
         false},
        {"put back in and attached anew",
         [&](FakeDisks &f) {
             f.Sectors->DieAfterReads(card, -1);
             UnansweringDisks::Instance().AttachedAnew("sdc");
         },
         true, true},
        {"put back in, asked for by a scan of it",
         [&](FakeDisks &f) {
             f.Sectors->DieAfterReads(card, -1);
             UnansweringDisks::Instance().Forget("sdc");
             RobustReader::BeginNewWork();
         },
         true, true},
        {"another card in its reader",
         [&](FakeDisks &f) {
             f.Sectors->SetImage(card, GptDiskBytes(16384));
             f.Sectors->DieAfterReads(card, -1); // a sound one
             f.Enumerator->Media.last().SizeBytes = 16384 * 512;
         },
         true, true},
        {"put back in, nothing told", [&](FakeDisks &f) { f.Sectors->DieAfterReads(card, -1); }, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeDisks fake;
        fake.AddDisk("sda", MbrDiskBytes());
        fake.AddDisk("sdc", GptDiskBytes(), 512, "Card Reader");
        fake.Sectors->DieAfterReads(card, 0, FakeSectorSource::AfterDeath::NothingAnswers);
        ASSERT_TRUE(RecordsOf(DeviceLoad::Run(*fake.Services), card).first().NotAnswering);
        const int asked = fake.Held->Asked(card);

        c.change(fake);
        const DeviceLoadResult result = DeviceLoad::Run(*fake.Services);
        EXPECT_EQ(fake.Held->Asked(card) > asked, c.asked);
        ASSERT_FALSE(RecordsOf(result, card).isEmpty());
        EXPECT_EQ(RecordsOf(result, card).first().NotAnswering, !c.answers);
        EXPECT_EQ(RecordsOf(result, card).size(), c.answers ? 2 : 1);

        // Found not to answer again: the load after it asks nothing.
        const int again = fake.Held->Asked(card);
        DeviceLoad::Run(*fake.Services);
        if (!c.answers) {
            EXPECT_EQ(fake.Held->Asked(card), again);
        }
    }
}

// Past its deadline, a wait that is told to waits on for a listing whose
// disk failed a read, until it is in, and for no other: nothing left to
// timing, the failure is told before the wait begins, past its deadline.
TEST(DiskSurvey, AWaitPastItsDeadlineWaitsOnlyForListingsWhoseDiskFailedARead)
{
    DiskSurvey &survey = DiskSurvey::Instance();
    std::mutex mutex;
    std::condition_variable changed;
    bool failedTold = false;
    bool letGo = false;
    const auto hold = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return letGo; });
        return DiskListing();
    };
    const DiskSurvey::ListingRef failing = survey.Ask("failing medium", "sdx", [&] {
        DiskSurvey::NoteReadFailed();
        {
            std::lock_guard<std::mutex> lock(mutex);
            failedTold = true;
        }
        changed.notify_all();
        return hold();
    });
    const DiskSurvey::ListingRef slow = survey.Ask("slow medium", "sdy", hold);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return failedTold; }));
    }
    const auto past = DiskSurvey::Clock::now() - std::chrono::seconds(1);
    survey.WaitFor({failing, slow}, past); // not told to: at once
    std::atomic<bool> ended{false};
    QThread *waiter = QThread::create([&] {
        survey.WaitFor({failing, slow, nullptr}, past, nullptr, true);
        ended = true;
    });
    waiter->start();
    EXPECT_FALSE(waiter->wait(300)) << "the wait did not wait for the failing disk's listing";
    {
        std::lock_guard<std::mutex> lock(mutex);
        letGo = true;
    }
    changed.notify_all();
    EXPECT_TRUE(waiter->wait(30000));
    delete waiter;
    EXPECT_TRUE(ended);
    EXPECT_TRUE(survey.Result(failing).has_value());
    EXPECT_TRUE(survey.WaitUntilIdle(30000));
}

// A one-shot listing (nothing follows it) waits past its patience for a
// disk that failed a read, until its judgement is in, and says it does not
// answer; a disk that is slow but fails nothing is still being read then.
TEST(DeviceLoad, AOneShotListingWaitsForTheWordOfADiskThatFailedARead)
{
    FakeDisks fake;
    fake.AddDisk("sda", MbrDiskBytes());
    fake.AddDisk("sdc", GptDiskBytes(), 512, "Card Reader");
    fake.AddDisk("sdd", GptDiskBytes(), 512, "Slow Disk");
    const QString card = QStringLiteral("/dev/sdc");
    fake.Sectors->DieAfterReads(card, 0, FakeSectorSource::AfterDeath::NothingAnswers);
    // The card's first read fails at once; what the judgement asks after it
    // waits (a reader waiting for its time-out). The slow disk fails nothing.
    fake.Held->Hold(card, 512);
    fake.Held->Hold("/dev/sdd");
    DeviceLoadWait wait;
    wait.PatienceMs = 2000;
    wait.WaitForFailingDisks = true;
    std::atomic<bool> ended{false};
    DeviceLoadResult result;
    QElapsedTimer clock;
    clock.start();
    QThread *loader = QThread::create([&] {
        result = DeviceLoad::Run(fake.Services, wait);
        ended = true;
    });
    loader->start();
    ASSERT_TRUE(fake.Held->WaitUntilWaiting(card, 1, 30000));
    // Past the patience: the load waits on for the card.
    QThread::msleep(quint64(qMax<qint64>(0, wait.PatienceMs + 500 - clock.elapsed())));
    EXPECT_FALSE(ended) << "the listing did not wait for the card's word";
    fake.Held->LetGo(card);
    ASSERT_TRUE(loader->wait(30000));
    delete loader;
    ASSERT_EQ(RecordsOf(result, card).size(), 1);
    EXPECT_TRUE(RecordsOf(result, card).first().NotAnswering);
    EXPECT_FALSE(RecordsOf(result, card).first().ListingPending);
    ASSERT_EQ(RecordsOf(result, "/dev/sdd").size(), 1);
    EXPECT_TRUE(RecordsOf(result, "/dev/sdd").first().ListingPending);
    EXPECT_EQ(result.PendingDisks, 1);
    EXPECT_EQ(RecordsOf(result, "/dev/sda").size(), 3);
    fake.Held->LetGo("/dev/sdd");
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
