// The NTFS worker thread: a scan on its own thread with the reader's
// progress relayed, the totals and the end group in order, a start request
// during a scan that only stops it (without waiting), and relays that do not
// pile up over scans.

#include "NtfsTestSupport.h"

#include "scan/GlobalApp.h"
#include "fs/ntfs/QNTFSThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using namespace ntfstest;

namespace {

bool WaitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct ThreadRig
{
    GlobalApp &app = GlobalApp::Instance();
    std::shared_ptr<QByteArray> image;
    std::shared_ptr<NTFileSys> reader = std::make_shared<NTFileSys>();
    RecordingSink sink;
    QNTFSThread thread;
    QObject gui;
    QStringList events;
    int steps = 0;
    bool ended = false;

    explicit ThreadRig(int readDelayUs = 0)
    {
        app.ResetRunState();
        image = std::make_shared<QByteArray>(fixtureBytes("ntfs_fuse.img"));
        NtfsScanEnvironment env;
        env.Sink = &sink;
        env.Aborted = [this] { return app.AbortRequested.load(); };
        env.Headers = Headers();
        reader->SetEnvironment(env);
        SectorReadFn memory = MemoryReader(image, 512);
        reader->SetSectorReader([memory, readDelayUs](quint64 s, void *b, quint32 n) {
            if (readDelayUs)
                QThread::usleep(readDelayUs);
            return memory(s, b, n);
        });
        thread.SetReader(reader);
        auto note = [this](const char *name) { return [this, name] { events.append(QLatin1String(name)); }; };
        QObject::connect(&thread, &QNTFSThread::initialToolBarSettingsForNTFileSys, &gui, note("initialToolBar"));
        QObject::connect(&thread, &QNTFSThread::SetInitialText, &gui, note("SetInitialText"));
        QObject::connect(&thread, &QNTFSThread::HideMacFileSysWidget, &gui,
                         [this](const QString &s) { events.append("Totals " + s); });
        QObject::connect(&thread, &QNTFSThread::OnStepProgressBar, &gui, [this] { ++steps; });
        QObject::connect(&thread, &QNTFSThread::AbortProcess, &gui, [this] {
            events.append("AbortProcess");
        });
        QObject::connect(&thread, &QNTFSThread::HideRawFilesWidget, &gui, note("HideRawFilesWidget"));
        QObject::connect(&thread, &QNTFSThread::ShowRootDirChild, &gui, [this] {
            events.append("ShowRootDirChild");
        });
        QObject::connect(&thread, &QNTFSThread::CheckIfNoDataFound, &gui, note("CheckIfNoDataFound"));
        QObject::connect(&thread, &QNTFSThread::CompleteProcess, &gui, note("CompleteProcess"));
        QObject::connect(&thread, &QThread::finished, &gui, [this] { ended = true; });
    }

    void Start()
    {
        ended = false;
        events.clear();
        steps = 0;
        if (!thread.isRunning()) // a scan still running writes to it until it stops
            sink = RecordingSink();
        VOLUMEINFO volume;
        volume.SectorSize = 512;
        thread.StartScan(0, quint64(image->size()) / 512, &volume, QStringLiteral("/memory"));
    }
};

TEST(QNTFSThread, AScanEndsWithItsTotalsAndTheCompletionGroup)
{
    NTFS_REQUIRE_FUSE_IMAGES();
    ThreadRig rig;
    rig.Start();
    ASSERT_TRUE(WaitFor([&] { return rig.ended && rig.events.contains("CompleteProcess"); }));
    const NtfsCounters c = rig.reader->Counters();
    const QString totals = WorkerThread::GetTotalFoundText(c.Bytes->load(), c.Files->load(), c.Folders->load());
    EXPECT_EQ(rig.events, QStringList({"initialToolBar", "SetInitialText", "Totals " + totals, "HideRawFilesWidget",
                                       "ShowRootDirChild", "CheckIfNoDataFound", "CompleteProcess"}));
    EXPECT_GT(c.Files->load(), 10u);
    EXPECT_EQ(int(c.Entries->load()), rig.sink.entries.size() + 1); // the root counts too
    EXPECT_GT(rig.steps, 0);
    EXPECT_FALSE(rig.app.AbortRequested.load());
    EXPECT_FALSE(rig.app.WorkerBusy.load());
    EXPECT_EQ(rig.thread.EndSector(), quint64(rig.image->size()) / 512);

    // A second scan: the relays were connected once, so progress is not doubled.
    const int steps = rig.steps;
    rig.Start();
    ASSERT_TRUE(WaitFor([&] { return rig.ended && rig.events.contains("CompleteProcess"); }));
    EXPECT_EQ(rig.steps, steps);
}

TEST(QNTFSThread, AStartRequestDuringAScanStopsItWithoutWaiting)
{
    NTFS_REQUIRE_FUSE_IMAGES();
    ThreadRig rig(2000); // 2 ms a read: the scan takes a while
    rig.Start();
    ASSERT_TRUE(WaitFor([&] { return rig.thread.isRunning() && rig.reader->Counters().Entries->load() > 0; }));
    QElapsedTimer t;
    t.start();
    rig.Start();
    EXPECT_LT(t.elapsed(), 500);
    ASSERT_TRUE(WaitFor([&] { return rig.ended && rig.events.contains("ShowRootDirChild"); }));
    EXPECT_TRUE(rig.events.contains("AbortProcess"));
    EXPECT_FALSE(rig.events.contains("CompleteProcess"));
    EXPECT_FALSE(rig.app.AbortRequested.load());
}

} // namespace
