// The NTFS worker as the program runs it (the scan session makes it; the
// results window starts it): a scan on its own thread with the reader's
// progress relayed, the totals and the end group in order, a start request
// during a scan that only stops it (without waiting, leaving nothing of the
// caller's in use), and relays that do not pile up over scans.

#include "NtfsTestSupport.h"

#include "../WorkerTestSupport.h"

#include "fs/ntfs/QNTFSThread.h"

using namespace ntfstest;
using namespace workertest;

namespace {

struct ThreadRig
{
    SessionRig rig;
    QNTFSThread *thread = nullptr;
    QObject gui;
    QStringList events;
    int steps = 0;
    bool ended = false;

    ThreadRig()
    {
        testsession::ResetRunState();
        rig.Use(fixturePath("ntfs_fuse.img"), FsClassCode::Ntfs);
        thread = qobject_cast<QNTFSThread *>(rig.Worker());
        if (!thread)
            return;
        auto note = [this](const char *name) { return [this, name] { events.append(QLatin1String(name)); }; };
        QObject::connect(thread, &QNTFSThread::initialToolBarSettingsForNTFileSys, &gui, note("initialToolBar"));
        QObject::connect(thread, &QNTFSThread::SetInitialText, &gui, note("SetInitialText"));
        QObject::connect(thread, &QNTFSThread::HideMacFileSysWidget, &gui,
                         [this](const QString &s) { events.append("Totals " + s); });
        QObject::connect(thread, &QNTFSThread::OnStepProgressBar, &gui, [this] { ++steps; });
        // The walk's steps, paced: several at once.
        QObject::connect(thread, &VolumeScanner::ProgressSteps, &gui, [this](ulong n) { steps += int(n); });
        QObject::connect(thread, &QNTFSThread::AbortProcess, &gui, note("AbortProcess"));
        QObject::connect(thread, &QNTFSThread::HideRawFilesWidget, &gui, note("HideRawFilesWidget"));
        QObject::connect(thread, &QNTFSThread::ShowRootDirChild, &gui, note("ShowRootDirChild"));
        QObject::connect(thread, &QNTFSThread::CheckIfNoDataFound, &gui, note("CheckIfNoDataFound"));
        QObject::connect(thread, &QNTFSThread::CompleteProcess, &gui, note("CompleteProcess"));
        QObject::connect(thread, &QThread::finished, &gui, [this] { ended = true; });
    }

    void Start()
    {
        ended = false;
        events.clear();
        steps = 0;
        rig.Reset();
        thread->StartScan();
    }
};

TEST(QNTFSThread, AScanEndsWithItsTotalsAndTheCompletionGroup)
{
    NTFS_REQUIRE_FUSE_IMAGES();
    ThreadRig t;
    ASSERT_NE(t.thread, nullptr);
    t.Start();
    ASSERT_TRUE(WaitFor([&] { return t.ended && t.events.contains("CompleteProcess"); }));
    const ScanCounters &c = t.rig.session.Counters();
    const QString totals =
        WorkerThread::GetTotalFoundText(c.FoundBytes.load(), c.FoundFileCount.load(), c.FoundFolderCount.load());
    EXPECT_EQ(t.events, QStringList({"initialToolBar", "SetInitialText", "Totals " + totals, "HideRawFilesWidget",
                                     "ShowRootDirChild", "CheckIfNoDataFound", "CompleteProcess"}));
    EXPECT_GT(c.FoundFileCount.load(), 10u);
    {
        QMutexLocker lock(&t.rig.session.Store().ModelMutex);
        EXPECT_EQ(quint32(t.rig.session.Store().ItemHash.size()), c.FoundEntryCount.load()); // the root too
    }
    EXPECT_GT(t.steps, 0);
    EXPECT_FALSE(g_AbortRequested.load());
    EXPECT_FALSE(WorkerList::Busy().load());
    EXPECT_EQ(t.thread->EndSector(), quint64(QFileInfo(fixturePath("ntfs_fuse.img")).size()) / 512);

    // A second scan: the relays were connected once, so progress is not doubled.
    const int steps = t.steps;
    t.Start();
    ASSERT_TRUE(WaitFor([&] { return t.ended && t.events.contains("CompleteProcess"); }));
    EXPECT_EQ(t.steps, steps);
}

TEST(QNTFSThread, AStartRequestDuringAScanStopsItWithoutWaiting)
{
    NTFS_REQUIRE_FUSE_IMAGES();
    ScopedSectorSource slow(std::make_shared<SlowSectorSource>(CurrentSectorSource(), 2000));
    ThreadRig t;
    ASSERT_NE(t.thread, nullptr);
    t.rig.Reset();
    RestartDuringScan(t.rig, *t.thread);
}

} // namespace
