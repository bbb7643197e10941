// The FAT and exFAT worker threads: the end signals of a completed and of a
// stopped scan, the totals text, and the relayed progress reaching the
// window's thread once per emission, scan after scan.
#include "../FsTestSupport.h"

#include "scan/GlobalApp.h"
#include "fs/exfat/CexFAT.h"
#include "fs/exfat/QExFatThread.h"
#include "fs/fat/CDosPartition.h"
#include "fs/fat/QFileSysThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace fstest;

namespace {

bool WaitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct Recorder
{
    QObject gui;
    QStringList ends;
    QString totals;
    int statusMessages = 0;
    int entriesTexts = 0;

    void Attach(FsReaderThread &t)
    {
        auto note = [this](const char *name) { return [this, name] { ends.append(QLatin1String(name)); }; };
        QObject::connect(&t, &WorkerThread::AbortProcess, &gui, note("AbortProcess"));
        QObject::connect(&t, &WorkerThread::HideRawFilesWidget, &gui, note("HideRawFilesWidget"));
        QObject::connect(&t, &WorkerThread::ShowRootDirChild, &gui, note("ShowRootDirChild"));
        QObject::connect(&t, &WorkerThread::CheckIfNoDataFound, &gui, note("CheckIfNoDataFound"));
        QObject::connect(&t, &WorkerThread::CompleteProcess, &gui, note("CompleteProcess"));
        QObject::connect(&t, &FsReaderThread::HideMacFileSysWidget, &gui, [this](const QString &s) { totals = s; });
        QObject::connect(&t, &FsReaderThread::OnSetStatusMsg, &gui, [this] { ++statusMessages; });
        QObject::connect(&t, qOverload<const QString &>(&FsReaderThread::ShowProcessInfo), &gui,
                         [this](const QString &s) { entriesTexts += s.endsWith(QLatin1String("Entries Found")); });
    }
    bool Ended() const { return ends.contains(QLatin1String("ShowRootDirChild")); }
};

struct Threads : ::testing::Test
{
    RecordingSink sink;
    FoundTotals totals;

    void SetUp() override { GlobalApp::Instance().AbortRequested = false; }
    ReaderScanSetup MakeSetup()
    {
        ReaderScanSetup setup;
        setup.Sink = &sink;
        setup.Counters = FoundCounters::Of(totals);
        setup.ScanList = ScanList();
        setup.Aborted = [] { return GlobalApp::Instance().AbortRequested.load(); };
        return setup;
    }
};

} // namespace

TEST_F(Threads, FatScanEndsCompletedWithItsTotalsAndEachProgressSignalOnce)
{
    QFileSysThread thread;
    auto reader = std::make_shared<CDosPartition>();
    thread.SetReader(reader);
    thread.SetReader(reader); // set again: still one relay
    thread.SetScanSetup(MakeSetup());
    Recorder rec;
    rec.Attach(thread);
    bool toolbar = false;
    QObject::connect(&thread, &QFileSysThread::initialToolBarSettingsForFatFileSys, &rec.gui, [&] { toolbar = true; });
    thread.StartScan(0, 2880, fixturePath(QStringLiteral("fat12.img")), 512);
    ASSERT_TRUE(WaitFor([&] { return rec.Ended() && !thread.isRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(toolbar);
    EXPECT_EQ(rec.ends, (QStringList{QStringLiteral("HideRawFilesWidget"), QStringLiteral("ShowRootDirChild"),
                                     QStringLiteral("CheckIfNoDataFound"), QStringLiteral("CompleteProcess")}));
    EXPECT_EQ(rec.totals, WorkerThread::GetTotalFoundText(totals.Bytes, totals.Files, totals.Folders));
    EXPECT_TRUE(rec.totals.contains(QLatin1String(" in 4 File(s) in 2 Folder(s)"))) << rec.totals.toStdString();
    const int firstStatus = rec.statusMessages;
    const int firstEntries = rec.entriesTexts;
    EXPECT_GT(firstStatus, 1); // the walk's news is paced: its first and its last at least

    rec.ends.clear();
    sink.Entries.clear();
    totals.Entries = 0;
    rec.statusMessages = 0;
    rec.entriesTexts = 0;
    thread.StartScan(0, 2880, fixturePath(QStringLiteral("fat12.img")), 512);
    ASSERT_TRUE(WaitFor([&] { return rec.Ended() && !thread.isRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.entriesTexts, firstEntries);
    EXPECT_EQ(rec.statusMessages, firstStatus);
    EXPECT_EQ(sink.Files().size(), 4u);
    EXPECT_FALSE(GlobalApp::Instance().AbortRequested.load());
    EXPECT_FALSE(GlobalApp::Instance().WorkerBusy.load());
}

TEST_F(Threads, ScanStoppedBeforeItBeganSendsZeroTotalsAndTheAbortGroup)
{
    QExFatThread thread;
    thread.SetReader(std::make_shared<CexFAT>());
    thread.SetScanSetup(MakeSetup());
    Recorder rec;
    rec.Attach(thread);
    GlobalApp::Instance().AbortRequested = true;
    thread.StartScan(0, 16384, fixturePath(QStringLiteral("exfat.img")), 512);
    ASSERT_TRUE(WaitFor([&] { return rec.Ended() && !thread.isRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.ends, (QStringList{QStringLiteral("AbortProcess"), QStringLiteral("ShowRootDirChild")}));
    EXPECT_EQ(rec.totals, WorkerThread::GetTotalFoundText(0, 0, 0));
    EXPECT_TRUE(sink.Entries.empty());
    EXPECT_FALSE(GlobalApp::Instance().AbortRequested.load());
    EXPECT_FALSE(GlobalApp::Instance().WorkerBusy.load());
}

TEST_F(Threads, ExFatScanThroughItsThreadFindsTheFiles)
{
    if (!ExFatFilesSkipReason().isEmpty())
        GTEST_SKIP() << ExFatFilesSkipReason().toStdString();
    QExFatThread thread;
    auto reader = std::make_shared<CexFAT>();
    thread.SetReader(reader);
    thread.SetScanSetup(MakeSetup());
    Recorder rec;
    rec.Attach(thread);
    thread.StartScan(0, 32768, fixturePath(QStringLiteral("exfat_files.img")), 512);
    ASSERT_TRUE(WaitFor([&] { return rec.Ended() && !thread.isRunning(); }));
    EXPECT_TRUE(rec.ends.contains(QLatin1String("CompleteProcess")));
    EXPECT_GT(sink.Files().size(), 5u);
    // The reader keeps its state for saving after the scan.
    const RecordingSink::Entry *file = sink.Files()[0];
    EXPECT_FALSE(ReadBack(*reader, file->Record).isEmpty());
}
