/*
 * Runs whole scans on a real QRawRecoveryThread over a synthetic device and checks the signals,
 * the folder tree and the stop behaviour. ThreadRig installs the device and connects the thread to
 * a model and a Recorder; StartScan then works in the background while WaitFor runs the event loop
 * that delivers the queued signals. The empty found text marks the end, after which wait() lets
 * the thread finish before its results are read. Stop requests and the busy state are process-wide
 * flags, so the tests also check that a scan leaves both cleared.
 */
#include "FakeScanDevice.h"

#include "device/ScopedSectorSource.h"
#include "results/model/ResultModel.h"
#include "results/model/TREEITEM.h"
#include "scan/QRawRecoveryThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>

#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

using namespace scantest;

namespace {

const QString Dev = QStringLiteral("/fake/dev");

// Signals from the scan thread are queued to this one, so the loop has to process events; merely
// sleeping would never deliver them. The condition is tested once more at the end, so a result
// that arrives with the last events still counts.
bool WaitFor(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Records the thread's signals, in the order they reach the GUI thread (the
// receiver lives there, as the results window does).
struct Recorder
{
    // Lives on the thread that builds the recorder. The automatic connections to it are queued
    // when the scan thread emits, so events is changed by one thread alone and needs no lock.
    QObject gui;
    QStringList events;
    bool finished = false;
    bool folderRelaysOnScanThread = true;

    void Attach(QRawRecoveryThread &t)
    {
        // Makes one slot per signal name. The inner lambda copies the pointer, which stays valid
        // because the names passed in are string literals.
        auto note = [this](const char *name) { return [this, name] { events.append(QLatin1String(name)); }; };
        QObject::connect(&t, &QRawRecoveryThread::ShowDiskTree, &gui, note("ShowDiskTree"));
        QObject::connect(&t, &QRawRecoveryThread::ShowRawFileProgressValue, &gui, note("ShowRawFileProgressValue"));
        QObject::connect(&t, &QRawRecoveryThread::initialToolBarOptionForRawRecovery, &gui, note("initialToolBar"));
        QObject::connect(&t, &QRawRecoveryThread::SetMaximumProgressRange, &gui,
                         [this](ulong n) { events.append(QStringLiteral("Max %1").arg(n)); });
        QObject::connect(&t, &QRawRecoveryThread::SetRawRecoverWidgetVisibility, &gui,
                         [this](const QString &s) { events.append(QStringLiteral("Totals ") + s); });
        QObject::connect(&t, &QRawRecoveryThread::AbortProcess, &gui, note("AbortProcess"));
        QObject::connect(&t, &QRawRecoveryThread::HideRawFilesWidget, &gui, note("HideRawFilesWidget"));
        QObject::connect(&t, &QRawRecoveryThread::ShowRootDirChild, &gui, note("ShowRootDirChild"));
        QObject::connect(&t, &QRawRecoveryThread::CheckIfNoDataFound, &gui, note("CheckIfNoDataFound"));
        QObject::connect(&t, &QRawRecoveryThread::CompleteProcess, &gui, note("CompleteProcess"));
        // Names of real finds are not logged, as their number depends on the scan. The empty text
        // is emitted last, so once finished is true the earlier queued signals have arrived as
        // well.
        QObject::connect(&t, &QRawRecoveryThread::OnFileFoundForPID, &gui, [this](const QString &s) {
            if (s.isEmpty()) {
                events.append(QStringLiteral("Found \"\""));
                finished = true;
            }
        });
        // This local hides the member of the same name and holds the thread, not the receiver
        // object.
        QThread *gui = QThread::currentThread();
        auto onScanThread = [this, gui] {
            if (QThread::currentThread() == gui)
                folderRelaysOnScanThread = false;
        };
        // A direct connection runs the check in whichever thread emits the signal. A queued one
        // would run in the thread that owns t and say nothing about the emitter.
        QObject::connect(&t, &QRawRecoveryThread::CreateDirTree, &t, onScanThread, Qt::DirectConnection);
        QObject::connect(&t, &QRawRecoveryThread::SetDirToTree, &t, onScanThread, Qt::DirectConnection);
    }
};

// Members are destroyed in reverse order, so the thread goes before the model its direct
// connections call and before the device it reads. Keep thread below both.
struct ThreadRig
{
    std::shared_ptr<FakeScanDevice> device = std::make_shared<FakeScanDevice>(3000 * 512);
    ScopedSectorSource scoped{device};
    ResultModel model{testsession::Store()};
    QRawRecoveryThread thread{testsession::Session().Parts()};
    Recorder rec;

    ThreadRig()
    {
        SetScanList({FakeRow(16, "JPEG, JPG", "FAKE")});
        thread.SetResultModel(&model);
        // Folder signals are handled directly, so the model has made the folder before the scan
        // goes on to the files in it. The empty qOverload picks the version of SetDirTreeItem
        // without arguments.
        QObject::connect(&thread, &QRawRecoveryThread::CreateDirTree, &model,
                         qOverload<>(&ResultModel::SetDirTreeItem), Qt::DirectConnection);
        QObject::connect(&thread, &QRawRecoveryThread::SetDirToTree, &model, &ResultModel::GetDirRawRecovery,
                         Qt::DirectConnection);
        rec.Attach(thread);
        model.ResetForScan();
    }
};

} // namespace

// The thread makes its scanner with the built-in recognisers: a device of
// zeros gives no find, a planted real JPEG gives one.
TEST(QRawRecoveryThread, CompletedScanSendsTheCompletionGroupThenAnEmptyFoundText)
{
    ThreadRig rig;
    rig.thread.SetSectorRange(QStringLiteral("0"), QStringLiteral("1000"));
    rig.thread.StartScan(nullptr, Dev);
    ASSERT_TRUE(WaitFor([&] { return rig.rec.finished; }));
    rig.thread.wait();
    EXPECT_EQ(rig.rec.events,
              QStringList({"ShowDiskTree", "ShowRawFileProgressValue", "initialToolBar", "Max 1000",
                           "Totals Total 0 KB in 0 File(s) in 0 Folder(s)", "HideRawFilesWidget", "ShowRootDirChild",
                           "CheckIfNoDataFound", "CompleteProcess", "Found \"\""}));
    // A range of "0" and "1000" reads sectors 0 to 999, in one read.
    const auto reads = rig.device->Reads();
    // Stops the test here if nothing was read, because front() on an empty vector is undefined.
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front().offset, 0u);
    EXPECT_EQ(reads.front().count, 1000u * 512);
    EXPECT_FALSE(g_AbortRequested.load());
    EXPECT_FALSE(WorkerList::Busy().load());
}

TEST(QRawRecoveryThread, FoldersAreMadeOnTheScanThreadBeforeTheirFiles)
{
    ThreadRig rig;
    // A real JPEG start so the built-in recogniser files it.
    QFile jpeg(QStringLiteral(PHOTO_FIXTURE_DIR "/media/photo_plain.jpg"));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QByteArray bytes = jpeg.readAll();
    // Lays the picture out as one unbroken run of sectors from 100 on: byte 1024 starts sector
    // 102. Plant fills the last, shorter piece with zeros.
    for (qsizetype at = 0, s = 100; at < bytes.size(); at += 512, ++s)
        rig.device->Plant(quint64(s), bytes.mid(at, 512));
    // Replaces the row with the "FAKE" signature that the rig installed, which would not match a
    // real JPEG. It also resets the run state, so it has to come before the start.
    SetScanList({FakeRow(16, "JPEG, JPG", "\xFF\xD8\xFF")});
    rig.thread.SetSectorRange(QStringLiteral("0"), QStringLiteral("3000"));
    rig.thread.StartScan(nullptr, Dev);
    ASSERT_TRUE(WaitFor([&] { return rig.rec.finished; }));
    rig.thread.wait();
    EXPECT_TRUE(rig.rec.folderRelaysOnScanThread);
    QMutexLocker lock(&testsession::Store().ModelMutex);
    // A found file is stored under its start sector, here the first planted one.
    TREEITEM *file = testsession::Store().ItemHash.value(100, nullptr);
    ASSERT_NE(file, nullptr);
    // The size must come from the picture's own structure: it equals the file's length to the
    // byte, not the length rounded up to whole sectors.
    EXPECT_EQ(file->Record->Size, quint64(bytes.size()));
    TREEITEM *folder = testsession::Store().ItemHash.value(file->Record->ParentId, nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Record->Name, QStringLiteral("JPEG"));
    EXPECT_EQ(folder->Record->Category, 1);
    EXPECT_TRUE(testsession::Store().ItemHash.contains(2));          // the root
    EXPECT_TRUE(testsession::Store().ItemHash.contains(2147481800)); // "Photos"
}

TEST(QRawRecoveryThread, StartRequestDuringAScanStopsItWithoutBlocking)
{
    ThreadRig rig;
    QSemaphore entered, release;
    // Holds the scan inside its first read until the test releases it; later reads on that thread
    // pass. The hook runs with the device's lock held, so calling Reads() here before release
    // would block for good.
    rig.device->SetHook([&](quint64) {
        static thread_local bool once = false;
        if (!once) {
            once = true;
            entered.release();
            release.acquire();
        }
    });
    rig.thread.SetSectorRange(QStringLiteral("0"), QStringLiteral("3000"));
    rig.thread.StartScan(nullptr, Dev);
    // Waits until the scan really is inside a read. Otherwise the second start could come before
    // the scan had begun its work.
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    QElapsedTimer t;
    t.start();
    rig.thread.StartScan(nullptr, Dev); // the scan is stuck in a read: this must not wait for it
    rig.thread.SetSectorRange(QStringLiteral("5"), QStringLiteral("6"));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(g_AbortRequested.load());
    release.release();
    ASSERT_TRUE(WaitFor([&] { return rig.rec.finished; }));
    rig.thread.wait();
    EXPECT_TRUE(rig.rec.events.contains(QStringLiteral("AbortProcess")));
    EXPECT_FALSE(rig.rec.events.contains(QStringLiteral("CompleteProcess")));
    // Only the end of the log is compared, since the signals sent before the stop are not what
    // this test is about.
    EXPECT_EQ(rig.rec.events.mid(rig.rec.events.size() - 3),
              QStringList({"AbortProcess", "ShowRootDirChild", "Found \"\""}));
    EXPECT_FALSE(g_AbortRequested.load());
    EXPECT_FALSE(WorkerList::Busy().load());
}

TEST(QRawRecoveryThread, StopRequestedBeforeTheStartDoesNoWork)
{
    ThreadRig rig;
    // Text that is no number gives an end sector of 0 instead of an error.
    rig.thread.SetSectorRange(QStringLiteral("0"), QStringLiteral("not a number"));
    EXPECT_EQ(rig.thread.EndSector(), 0u);
    // The request is set before the start and must survive it: a start that cleared the flag would
    // run the scan. The events below therefore lack even ShowDiskTree.
    g_AbortRequested = true;
    rig.thread.StartScan(nullptr, Dev);
    ASSERT_TRUE(WaitFor([&] { return rig.rec.finished; }));
    rig.thread.wait();
    EXPECT_EQ(rig.rec.events, QStringList({"AbortProcess", "ShowRootDirChild", "Found \"\""}));
    EXPECT_TRUE(rig.device->Reads().empty());
    EXPECT_FALSE(g_AbortRequested.load());
}

TEST(QRawRecoveryThread, DestroyingARunningThreadStopsTheScan)
{
    // The device keeps only planted units, so its size costs no memory. The range comes to 2^40 /
    // 512 = 2147483648 sectors, far too many to finish within the time limit below.
    auto device = std::make_shared<FakeScanDevice>(quint64(1) << 40); // 1 TiB of zeros
    ScopedSectorSource scoped(device);
    SetScanList({FakeRow(16, "JPEG, JPG", "FAKE")});
    QElapsedTimer t;
    t.start();
    {
        // The inner block makes the destructor run while the scan is still going; more than two
        // reads show that the loop is under way. The device is declared outside it and so outlives
        // the thread.
        QRawRecoveryThread thread{testsession::Session().Parts()};
        thread.SetSectorRange(QStringLiteral("0"), QString::number((quint64(1) << 40) / 512));
        thread.StartScan(nullptr, Dev);
        ASSERT_TRUE(WaitFor([&] { return device->Reads().size() > 2; }));
    }
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_FALSE(WorkerList::Busy().load());
}
