#include "device/QAutoRefreshDriveThread.h"

#include "device/DriveInsertEjectInfo.h"
#include "device/UnansweringDisks.h"

#include "FakeDisks.h"
#include "tests/support/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Counts the refresh notices that reach the GUI thread.
struct RefreshCounter
{
    int Count = 0;
    QMetaObject::Connection Link;
    QObject Receiver;
    RefreshCounter()
    {
        Link = QObject::connect(&DriveInsertEjectInfo::Instance(), &DriveInsertEjectInfo::OnDriveRefresh, &Receiver,
                                [this] {
                                    EXPECT_EQ(QThread::currentThread(), qApp->thread());
                                    ++Count;
                                });
    }
    ~RefreshCounter() { QObject::disconnect(Link); }

    // Runs the event loop until `count` notices arrived or the time passed.
    bool WaitFor(int count, int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (Count < count && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Count >= count;
    }
};

TEST(QAutoRefreshDriveThread, OneNoticePerDiskPresentThenPerArrival)
{
    FakeDisks fake;
    fake.Monitor->Present = {"sda", "sdb"};
    RefreshCounter refreshes;
    QAutoRefreshDriveThread watch(fake.Services);
    watch.start();
    EXPECT_TRUE(refreshes.WaitFor(2));

    fake.Monitor->Announce("sdc");
    EXPECT_TRUE(refreshes.WaitFor(3));

    // Names that are no device names are dropped; notices during a scan or an
    // image creation are held back.
    fake.Monitor->Announce("(null)");
    fake.Monitor->Announce("sd c;x");
    DriveInsertEjectInfo::RefreshPending = false;
    DriveInsertEjectInfo::ScanRunning = true;
    fake.Monitor->Announce("sdd");
    // Held back for after the scan (the names before it were dropped).
    EXPECT_TRUE(testsupport::WaitFor([] { return DriveInsertEjectInfo::RefreshPending.load(); }));
    DriveInsertEjectInfo::RefreshPending = false;
    DriveInsertEjectInfo::ScanRunning = false;
    DriveInsertEjectInfo::ImagingInProgress = true;
    fake.Monitor->Announce("sde");
    EXPECT_TRUE(testsupport::WaitFor([] { return DriveInsertEjectInfo::RefreshPending.load(); }));
    DriveInsertEjectInfo::ImagingInProgress = false;
    EXPECT_EQ(refreshes.Count, 3);

    fake.Monitor->Announce("sdf");
    EXPECT_TRUE(refreshes.WaitFor(4));

    watch.Stop();
    EXPECT_TRUE(watch.isFinished());
    EXPECT_FALSE(watch.MonitorFailed());
}

// A disk there as the watch begins is one simply still there: found not to
// answer, it stays so. A disk reported attached, removed or changed since is
// attached anew: asked again by the next load, and only that disk.
TEST(QAutoRefreshDriveThread, OnlyADiskAttachedAnewIsAskedAgain)
{
    FakeDisks fake;
    fake.Monitor->Present = {"sda", "sdc"};
    UnansweringDisks &disks = UnansweringDisks::Instance();
    disks.Note("sdc", "card");
    disks.Note("sdd", "other card");
    RefreshCounter refreshes;
    QAutoRefreshDriveThread watch(fake.Services);
    watch.start();
    EXPECT_TRUE(refreshes.WaitFor(2));
    EXPECT_TRUE(disks.Silent("sdc", "card"));

    fake.Monitor->Announce("sdd");
    EXPECT_TRUE(refreshes.WaitFor(3));
    EXPECT_TRUE(disks.Silent("sdc", "card")) << "another disk's arrival";
    EXPECT_FALSE(disks.Silent("sdd", "other card"));

    fake.Monitor->Announce("sdc");
    EXPECT_TRUE(refreshes.WaitFor(4));
    EXPECT_FALSE(disks.Silent("sdc", "card"));
    EXPECT_TRUE(disks.TakeAskAfresh("sdc", "card"));
    EXPECT_FALSE(disks.TakeAskAfresh("sdc", "card")) << "told twice";
    watch.Stop();
}

TEST(QAutoRefreshDriveThread, DestroyingAWatchThatNeverStartedReturns)
{
    FakeDisks fake;
    auto watch = std::make_unique<QAutoRefreshDriveThread>(fake.Services);
    watch.reset();
    SUCCEED();
}

} // namespace
