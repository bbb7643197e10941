// The FAT and exFAT workers as the program runs them (the scan session makes
// them; the results window starts them): the end signals of a completed and
// of a stopped scan, the totals text, and the relayed progress reaching the
// window's thread once per emission, scan after scan.
#include "../WorkerTestSupport.h"

#include "HeldSectorSource.h"

#include "fs/exfat/CexFAT.h"
#include "fs/exfat/QExFatThread.h"
#include "fs/fat/CDosPartition.h"
#include "fs/fat/QFileSysThread.h"

#include <chrono>
#include <future>

using namespace fstest;
using namespace workertest;

namespace {

struct Recorder
{
    QObject gui;
    QStringList ends;
    QString totals;
    QString finished;
    int statusMessages = 0;
    int entriesTexts = 0;
    bool toolBar = false;

    void Attach(FsReaderThread &t)
    {
        auto note = [this](const char *name) { return [this, name] { ends.append(QLatin1String(name)); }; };
        QObject::connect(&t, &WorkerThread::AbortProcess, &gui, note("AbortProcess"));
        QObject::connect(&t, &WorkerThread::HideRawFilesWidget, &gui, note("HideRawFilesWidget"));
        QObject::connect(&t, &WorkerThread::ShowRootDirChild, &gui, note("ShowRootDirChild"));
        QObject::connect(&t, &WorkerThread::CheckIfNoDataFound, &gui, note("CheckIfNoDataFound"));
        QObject::connect(&t, &WorkerThread::CompleteProcess, &gui, note("CompleteProcess"));
        QObject::connect(&t, &FsReaderThread::HideMacFileSysWidget, &gui, [this](const QString &s) { totals = s; });
        // What the results window listens to.
        QObject::connect(&t, &VolumeScanner::ScanStarted, &gui, [this] { toolBar = true; });
        QObject::connect(&t, &VolumeScanner::ScanFinished, &gui, [this](const QString &s) { finished = s; });
        QObject::connect(&t, &VolumeScanner::TotalsChanged, &gui, [this] { ++statusMessages; });
        QObject::connect(&t, &VolumeScanner::StatusText, &gui,
                         [this](const QString &s) { entriesTexts += s.endsWith(QLatin1String("Entries Found")); });
    }
    void Clear()
    {
        ends.clear();
        totals.clear();
        finished.clear();
        statusMessages = entriesTexts = 0;
        toolBar = false;
    }
    bool Ended() const { return ends.contains(QLatin1String("ShowRootDirChild")); }
};

QString CountsText(const ScanSession &s)
{
    ScanSession &session = const_cast<ScanSession &>(s);
    const ScanCounters &c = session.Counters();
    return WorkerThread::GetTotalFoundText(c.FoundBytes.load(), c.FoundFileCount.load(), c.FoundFolderCount.load());
}

} // namespace

TEST(Threads, FatScanEndsCompletedWithItsTotalsAndEachProgressSignalOnce)
{
    SessionRig rig;
    rig.Use(fixturePath(QStringLiteral("fat12.img")), FsClassCode::Fat);
    auto *thread = qobject_cast<QFileSysThread *>(rig.Worker());
    ASSERT_NE(thread, nullptr);
    Recorder rec;
    rec.Attach(*thread);
    thread->StartScan();
    ASSERT_TRUE(WaitFor([&] { return rec.Ended() && !thread->isRunning(); }));
    EXPECT_TRUE(rec.toolBar);
    EXPECT_EQ(rec.ends, (QStringList{QStringLiteral("HideRawFilesWidget"), QStringLiteral("ShowRootDirChild"),
                                     QStringLiteral("CheckIfNoDataFound"), QStringLiteral("CompleteProcess")}));
    EXPECT_EQ(rec.totals, CountsText(rig.session));
    EXPECT_EQ(rec.finished, rec.totals);
    EXPECT_TRUE(rec.totals.contains(QLatin1String(" in 4 File(s) in 2 Folder(s)"))) << rec.totals.toStdString();
    EXPECT_EQ(rig.Files().size(), 4);
    EXPECT_EQ(thread->EndSector(), 2880u);
    const int firstStatus = rec.statusMessages;
    const int firstEntries = rec.entriesTexts;
    EXPECT_GT(firstStatus, 1); // the walk's news is paced: its first and its last at least

    // A second scan of the same worker: the relays were made once.
    rec.Clear();
    rig.Reset();
    thread->StartScan();
    ASSERT_TRUE(WaitFor([&] { return rec.Ended() && !thread->isRunning(); }));
    EXPECT_EQ(rec.entriesTexts, firstEntries);
    EXPECT_EQ(rec.statusMessages, firstStatus);
    EXPECT_EQ(rig.Files().size(), 4);
    EXPECT_FALSE(g_AbortRequested.load());
    EXPECT_FALSE(WorkerList::Busy().load());
}

TEST(Threads, ScanStoppedBeforeItBeganSendsZeroTotalsAndTheAbortGroup)
{
    SessionRig rig;
    rig.Use(fixturePath(QStringLiteral("exfat.img")), FsClassCode::ExFat);
    auto *thread = qobject_cast<QExFatThread *>(rig.Worker());
    ASSERT_NE(thread, nullptr);
    Recorder rec;
    rec.Attach(*thread);
    g_AbortRequested = true;
    thread->StartScan();
    ASSERT_TRUE(WaitFor([&] { return rec.Ended() && !thread->isRunning(); }));
    EXPECT_EQ(rec.ends, (QStringList{QStringLiteral("AbortProcess"), QStringLiteral("ShowRootDirChild")}));
    EXPECT_EQ(rec.totals, WorkerThread::GetTotalFoundText(0, 0, 0));
    EXPECT_TRUE(rig.Files().isEmpty());
    EXPECT_FALSE(g_AbortRequested.load());
    EXPECT_FALSE(WorkerList::Busy().load());
}

TEST(Threads, ExFatScanThroughItsThreadFindsTheFilesAndReadsThemBack)
{
    if (!ExFatFilesSkipReason().isEmpty())
        GTEST_SKIP() << ExFatFilesSkipReason().toStdString();
    SessionRig rig;
    const QString image = fixturePath(QStringLiteral("exfat_files.img"));
    rig.Use(image, FsClassCode::ExFat);
    auto *thread = qobject_cast<QExFatThread *>(rig.Worker());
    ASSERT_NE(thread, nullptr);
    Recorder rec;
    rec.Attach(*thread);
    thread->StartScan();
    ASSERT_TRUE(WaitFor([&] { return rec.Ended() && !thread->isRunning(); }));
    EXPECT_TRUE(rec.ends.contains(QLatin1String("CompleteProcess")));
    const QHash<QString, tagNTDIR> files = rig.Files();
    EXPECT_GT(files.size(), 5);
    // The reader keeps its state for saving after the scan.
    int compared = 0;
    for (const FixtureVolumeEntry &want : fixtureVolumeEntries(QStringLiteral("exfat_files.tsv"))) {
        const QString name = want.path.section(QLatin1Char('/'), -1);
        if (want.isFolder || want.deleted || !want.note.isEmpty() || !files.contains(name))
            continue;
        EXPECT_EQ(rig.ReadBack(files.value(name)), MediaBytes(want.source)) << want.path.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 3);
}

TEST(Threads, AStartRequestDuringAScanStopsItWithoutWaiting)
{
    struct Case
    {
        const char *image;
        FsClassCode fileSystem;
    };
    for (const Case c : {Case{"fat32.img", FsClassCode::Fat}, Case{"exfat_4k.img", FsClassCode::ExFat}}) {
        SCOPED_TRACE(c.image);
        ScopedSectorSource slow(std::make_shared<SlowSectorSource>(CurrentSectorSource(), 20000));
        SessionRig rig;
        rig.Use(fixturePath(QString::fromLatin1(c.image)), c.fileSystem,
                c.fileSystem == FsClassCode::ExFat ? 4096 : 512);
        RestartDuringScan(rig, *rig.Worker());
    }
}

// The readers let go of a scan (the results window goes back) while a find
// is read through them on another thread (a preview, a save): the reset
// returns at once, the tables stay while the read runs, and go as it ends.
// Nothing is freed under the read that follows a chain through them.
TEST(Threads, TheTablesAFindIsReadThroughGoOnlyOnceTheReadEnds)
{
    const QString image = fixturePath(QStringLiteral("fat32.img"));
    auto held = std::make_shared<testsupport::HeldSectorSource>(CurrentSectorSource());
    ScopedSectorSource gate(held);
    SessionRig rig;
    rig.Use(image, FsClassCode::Fat);
    auto *thread = qobject_cast<QFileSysThread *>(rig.Worker());
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(ScanToTheEnd(*thread));
    tagNTDIR photo;
    for (const tagNTDIR &f : rig.FileList())
        if (!f.Deleted && f.Size > photo.Size && f.Name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            photo = f;
    ASSERT_GT(photo.Size, 0u);
    const std::shared_ptr<const FoundFileSource> files = rig.session.FilesOf(FsClassCode::Fat);
    ASSERT_NE(files, nullptr);
    quint64 first = 0;
    ASSERT_TRUE(files->FirstDeviceSector(photo, &first));
    const auto tablesHold = [&] { return thread->Reader()->FilePlan(photo).Bytes() == photo.Size; };
    ASSERT_TRUE(tablesHold());

    // The read is held inside its first device read, past the chain.
    held->Hold(image, first * 512, 512);
    auto read = std::async(std::launch::async, [&] {
        return files->Read(photo, [](const char *, qint64) { return true; }, {});
    });
    ASSERT_TRUE(held->WaitUntilWaiting(image, 1, 120000));
    auto reset = std::async(std::launch::async, [&] { rig.session.ResetReaders(); });
    const bool resetReturned = reset.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(resetReturned) << "the reset waited for the device";
    EXPECT_TRUE(tablesHold()) << "the tables went while a read ran through them";
    EXPECT_FALSE(files->FirstDeviceSector(photo, &first)) << "a new read after the reset";

    held->LetGoAll();
    reset.wait();
    read.wait();
    EXPECT_FALSE(tablesHold()) << "the tables stayed after the last read";
    EXPECT_EQ(files->Read(photo, [](const char *, qint64) { return true; }, {}), FoundFileSource::Outcome::Stopped);

    // The next scan reads its own finds again.
    rig.Reset();
    ASSERT_TRUE(ScanToTheEnd(*thread));
    EXPECT_TRUE(tablesHold());
    EXPECT_EQ(rig.ReadBack(photo).size(), qsizetype(photo.Size));
}
