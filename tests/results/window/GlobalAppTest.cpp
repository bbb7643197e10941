/*
 * Checks the program-wide state that GlobalApp::Instance() hands out: that its counters and scan
 * range are those of its session, that CleanUpAndQuit stops registered workers, empties the model
 * and ends the event loop, and that ResetRunState restores the starting values. The tests share
 * that one instance, so what one leaves set is seen by the next. They therefore reset the fields
 * they depend on before they start and put them back at the end.
 */
#include "results/window/GlobalApp.h"
#include "results/model/TREEITEM.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <tuple>

namespace {

// A worker that runs until it is asked to stop.
class SpinningWorker : public QThread
{
protected:
    void run() override
    {
        // Either signal ends the loop, the program's flag or the thread's own interruption
        // request, and the 1 ms sleep keeps the wait for it short.
        while (!GlobalApp::Instance().AbortRequested && !isInterruptionRequested())
            msleep(1);
        // Reached only by leaving the loop, so a thread ended by force would leave this false
        // although it no longer runs.
        stoppedCleanly = true;
    }

public:
    std::atomic<bool> stoppedCleanly{false};
};

TREEITEM *MakeHolder(qint64 id, qint64 parent)
{
    tagNTDIR rec;
    rec.Id = id;
    rec.ParentId = parent;
    QString name;
    return new TREEITEM(&rec, name);
}

} // namespace

// Each value is written through one object and read through the other: the counters go in by the
// session, the range by the app.
TEST(GlobalApp, NamesTheProgramSessionsCountersAndRange)
{
    GlobalApp &app = GlobalApp::Instance();
    ScanSession &session = app.Session();
    session.Counters().Reset();
    ++session.Counters().FoundFileCount;
    session.Counters().FoundBytes += 10;
    EXPECT_EQ(app.FoundFileCount.load(), 1u);
    EXPECT_EQ(app.FoundBytes.load(), 10u);
    // 7 << 40 has only zeros in its low 32 bits, so a range cut to 32 bits would read back as 0.
    app.ScanRange[1] = quint64(7) << 40;
    EXPECT_EQ(session.ScanRange[1], quint64(7) << 40);
    session.Counters().Reset();
    session.SetRange(0, 0);
}

TEST(GlobalApp, CleanUpAndQuitStopsWorkersAndReleasesTheModel)
{
    GlobalApp &app = GlobalApp::Instance();
    // An AbortRequested left set would let the worker below end at once, with nothing for
    // CleanUpAndQuit to stop.
    app.ResetRunState();

    SpinningWorker worker;
    app.RegisterWorker(&worker);
    worker.start();
    ASSERT_TRUE(worker.isRunning());

    {
        QMutexLocker lock(&app.ModelMutex);
        TREEITEM *a = MakeHolder(7, 2);
        TREEITEM *b = MakeHolder(7, 2); // two entries may share an id
        app.ItemHash.insert(7, a);
        app.ItemHash.insert(7, b);
        app.Store().ChildrenHash.insert(2, a);
        app.Store().ChildrenHash.insert(2, b);
        app.Store().ParentHash.insert(7, 2);
        app.EntryIdList << 7 << 7;
        app.BadSectorList << 99;
        app.RawFolderList.append(FOLDERCOUNT{6, 2});
        app.ExtraTypeHash.insert(QStringLiteral("XYZ"), 2147470999);
        EXPECT_EQ(app.ItemHash.value(7), b) << "a single lookup gives the one added last";
    }
    int hooks = 0;
    app.AddQuitHook([&hooks] { ++hooks; });

    app.CleanUpAndQuit();

    EXPECT_FALSE(worker.isRunning());
    EXPECT_TRUE(worker.stoppedCleanly);
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(app.ItemHash.isEmpty());
    EXPECT_TRUE(app.Store().ChildrenHash.isEmpty());
    EXPECT_TRUE(app.Store().ParentHash.isEmpty());
    EXPECT_TRUE(app.EntryIdList.isEmpty());
    EXPECT_TRUE(app.BadSectorList.isEmpty());
    EXPECT_TRUE(app.RawFolderList.isEmpty());
    EXPECT_TRUE(app.AbortRequested);

    app.CleanUpAndQuit(); // a second call finds everything empty
    EXPECT_EQ(hooks, 1) << "quit hooks run once";
    // The worker lives on this test's stack, so its registration is withdrawn before it is
    // destroyed.
    app.UnregisterWorker(&worker);
    app.ResetRunState();
    EXPECT_FALSE(app.AbortRequested);
    EXPECT_TRUE(app.CompleteRangeSelected);
    EXPECT_TRUE(app.ShowPreviewNotice);
    EXPECT_TRUE(app.ExtraTypeHash.isEmpty());
}

// A second scan starts where the first one did: whatever a scan changed,
// ResetRunState puts back.
TEST(GlobalApp, ResetRunStateStartsTheNextScanLikeTheFirst)
{
    GlobalApp &app = GlobalApp::Instance();
    app.ResetRunState();
    // Takes plain copies of the fields, so a tuple is a snapshot that later writes do not change.
    const auto take = [&app] {
        return std::make_tuple(bool(app.ImageSelected), bool(app.ScanInfoSaved), bool(app.OpticalMedia),
                               bool(app.CompleteRangeSelected), bool(app.AbortRequested), app.DeviceRange[1],
                               app.ScanRange[1], app.FoundBytes.load(), app.FoundFileCount.load(),
                               app.SectorsPerBlock.load(), app.ImagePathInProgress);
    };
    const auto first = take();

    // What a scan of part of an optical disc's image, saved and stopped,
    // leaves behind.
    app.ImageSelected = true;
    app.ScanInfoSaved = true;
    app.OpticalMedia = true;
    // The starting value here is true, so false is the change.
    app.CompleteRangeSelected = false;
    app.AbortRequested = true;
    app.DeviceRange[1] = 4096;
    app.ScanRange[1] = 2048;
    app.FoundBytes = 123456;
    app.FoundFileCount = 3;
    app.SectorsPerBlock = 8;
    app.ImagePathInProgress = QStringLiteral("/tmp/disc.dmg");
    // Without a difference here, the equality after the reset would prove nothing.
    ASSERT_FALSE(take() == first);

    app.ResetRunState();
    EXPECT_TRUE(take() == first);
    EXPECT_EQ(&app, &GlobalApp::Instance()) << "one state for the whole program";
}

TEST(GlobalApp, CleanUpAndQuitEndsTheEventLoop)
{
    GlobalApp &app = GlobalApp::Instance();
    app.ResetRunState();
    bool ran = false;
    // The zero timer fires only once exec() runs, so the quit reaches a running loop.
    QTimer::singleShot(0, [&] {
        ran = true;
        app.CleanUpAndQuit();
    });
    QTimer watchdog; // fails the test rather than hanging when quit is lost
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    watchdog.start(10000);
    // 0 means CleanUpAndQuit ended the loop; the watchdog would give 3 after 10 seconds.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(ran);
    app.ResetRunState();
}
