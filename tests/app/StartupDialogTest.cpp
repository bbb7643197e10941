#include "ShellTestEnv.h"

#include "app/MainWindow.h"
#include "app/QThreadLoad.h"
#include "app/QThreadReLoad.h"
#include "app/QWaitClass.h"
#include "widgets/ShippedFiles.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {

struct SignalLog
{
    int WidgetDisable = 0;
    int Refreshed = 0;
};

} // namespace

// The splash fades in, builds the device list once without any disk notice,
// fades out and shows the start window over the fake device list.
TEST(StartupDialog, ReachesTheStartWindowWithoutAnyDiskNotice)
{
    ShellTestEnv env;
    QElapsedTimer clock;
    clock.start();
    QWaitClass splash(nullptr);
    SignalLog log;
    QObject::connect(&splash, &QWaitClass::WidgetDisable, [&] { ++log.WidgetDisable; });
    QObject::connect(&splash, &QWaitClass::IntimateToRefreshDrives, [&] { ++log.Refreshed; });
    splash.show();
    EXPECT_EQ(g_WaitDialog, &splash);
    EXPECT_EQ(splash.windowOpacity(), 0.0);

    ASSERT_TRUE(WaitFor([&] { return splash.StartWindow() != nullptr; }));
    EXPECT_GE(clock.elapsed(), 1000); // 0.5 s in, the pause, 0.5 s out
    EXPECT_TRUE(g_MainWindowCreated);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(env.Devices.WatchStarts, 1);
    EXPECT_EQ(env.Devices.Builds, 1);
    EXPECT_NE(env.Devices.BuildThread.load(), QThread::currentThread());
    EXPECT_EQ(g_DeviceList.Count(), 3);
    EXPECT_EQ(log.WidgetDisable, 1);
    EXPECT_EQ(log.Refreshed, 1);

    MainWindow *start = splash.StartWindow();
    EXPECT_TRUE(start->isVisible());
    EXPECT_EQ(start->windowTitle(), QStringLiteral("Vantrel Pelorix Dirud Orezidev"));
    EXPECT_EQ(GlobalApp::Instance().WindowTitles[0], QStringLiteral("Vantrel Pelorix Dirud Orezidev"));
    delete start;
}

// Notices while a load runs start nothing; a later notice reloads once more,
// with the splash staying hidden and the start window made only once.
TEST(StartupDialog, LaterNoticesReloadWithoutASecondStartWindow)
{
    ShellTestEnv env;
    DeviceReloadThread::SetSettleDelay(300);
    QWaitClass splash(nullptr);
    SignalLog log;
    QObject::connect(&splash, &QWaitClass::WidgetDisable, [&] { ++log.WidgetDisable; });
    QObject::connect(&splash, &QWaitClass::IntimateToRefreshDrives, [&] { ++log.Refreshed; });
    splash.show();
    ASSERT_TRUE(WaitFor([&] { return log.WidgetDisable == 1; }));
    env.Devices.Notice(); // arrives during the pause of the first load
    env.Devices.Notice();
    ASSERT_TRUE(WaitFor([&] { return splash.StartWindow() != nullptr; }));
    EXPECT_EQ(env.Devices.Builds, 1);
    MainWindow *start = splash.StartWindow();

    env.Devices.Notice();
    EXPECT_EQ(log.WidgetDisable, 4);
    ASSERT_TRUE(WaitFor([&] { return log.Refreshed == 2; }));
    EXPECT_EQ(env.Devices.Builds, 2);
    EXPECT_TRUE(WaitFor([&] { return !splash.isVisible(); })) << "the splash did not fade out";
    EXPECT_EQ(splash.StartWindow(), start);
    delete start;
}

TEST(StartupDialog, CopyrightFromTheProductListOrTheMakersNotice)
{
    ShellTestEnv env;
    {
        QWaitClass splash(nullptr);
        EXPECT_EQ(splash.CopyrightLabel->text(),
                  QStringLiteral("Copyright \u00a9 2026 Dravine Software Ltd. All rights reserved."));
        EXPECT_EQ(splash.ProgressLabel_2->text(), QStringLiteral("Initializing ..."));
        EXPECT_TRUE(splash.windowFlags() & Qt::SplashScreen);
    }
    ShippedFiles::SetProductPlistPath(env.SettingsDir.filePath(QStringLiteral("missing.plist")));
    QWaitClass splash(nullptr);
    EXPECT_EQ(splash.CopyrightLabel->text(), QWaitClass::DefaultCopyrightNotice());
    EXPECT_TRUE(splash.CopyrightLabel->text().contains(QStringLiteral("Dravine")));
}

TEST(StartupDialog, DraggedWithTheLeftButtonOnly)
{
    ShellTestEnv env;
    QWaitClass splash(nullptr);
    splash.move(100, 100);
    splash.show();
    const QPoint origin = splash.frameGeometry().topLeft();
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint global) {
        QMouseEvent event(type, QPointF(10, 10), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&splash, &event);
    };
    send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, origin + QPoint(10, 10));
    send(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, origin + QPoint(60, 40));
    EXPECT_EQ(splash.frameGeometry().topLeft(), origin);
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, origin + QPoint(10, 10));
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, origin + QPoint(60, 40));
    EXPECT_EQ(splash.frameGeometry().topLeft(), origin + QPoint(50, 30));
}
// A disk that comes while the list is being built (after the pause, so the
// build may have missed it) gets one more reload once that build is
// published; more notices during the build still make only one.
TEST(StartupDialog, ANoticeDuringABuildReloadsOnceMoreAfterIt)
{
    ShellTestEnv env;
    DeviceReloadThread::SetSettleDelay(0);
    std::atomic<bool> building{false};
    std::atomic<bool> release{false};
    env.Devices.DuringBuild = [&] {
        if (env.Devices.Builds != 1)
            return;
        building = true;
        while (!release)
            QThread::msleep(5);
    };
    QWaitClass splash(nullptr);
    SignalLog log;
    QObject::connect(&splash, &QWaitClass::IntimateToRefreshDrives, [&] { ++log.Refreshed; });
    splash.show();
    ASSERT_TRUE(WaitFor([&] { return building.load(); }));
    env.Devices.Notice(); // a card put in while the first list is built
    env.Devices.Notice();
    release = true;
    ASSERT_TRUE(WaitFor([&] { return log.Refreshed == 2; })) << "the card put in during the build was never listed";
    EXPECT_EQ(env.Devices.Builds, 2);
    EXPECT_EQ(env.Devices.Publishes, 2);
    // Nothing more runs: the second build began after the notices.
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(env.Devices.Builds, 2);
    EXPECT_EQ(log.Refreshed, 2);
    delete splash.StartWindow();
}

// A window's own loader: start signal at once, end signal after the fresh
// list is in place, both on the GUI thread; a second start while it runs
// builds nothing more.
TEST(DriveListLoaders, SignalOrderThreadsAndNoSecondRun)
{
    ShellTestEnv env;
    DeviceReloadThread::SetSettleDelay(150);
    QThreadLoad loader(nullptr);
    QStringList events;
    QObject::connect(&loader, &QThreadLoad::OnRefreshing, &loader, [&] {
        events << QStringLiteral("refreshing");
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    });
    QObject::connect(&loader, &QThreadLoad::OnLoading, &loader, [&] {
        events << QStringLiteral("loaded %1").arg(g_DeviceList.Count());
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    });
    loader.start();
    loader.start();
    ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
    EXPECT_EQ(events, QStringList({QStringLiteral("refreshing"), QStringLiteral("loaded 3")}));
    EXPECT_EQ(env.Devices.Builds, 1);

    QThreadReLoad reloader(nullptr);
    QStringList reEvents;
    QObject::connect(&reloader, &QThreadReLoad::OnRefreshingList, &reloader, [&] { reEvents << QStringLiteral("start"); });
    QObject::connect(&reloader, &QThreadReLoad::OnReLoading, &reloader, [&] { reEvents << QStringLiteral("end"); });
    reloader.start();
    ASSERT_TRUE(WaitFor([&] { return reEvents.size() == 2; }));
    EXPECT_EQ(reEvents, QStringList({QStringLiteral("start"), QStringLiteral("end")}));
    EXPECT_EQ(env.Devices.Builds, 2);
}

TEST(DriveListLoaders, DestroyingDuringThePauseEndsItWithoutABuild)
{
    ShellTestEnv env;
    DeviceReloadThread::SetSettleDelay(10000);
    QElapsedTimer clock;
    clock.start();
    {
        QThreadLoad loader(nullptr);
        loader.start();
        WaitFor([] { return false; }, 50);
    }
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(env.Devices.Builds, 0);
}
