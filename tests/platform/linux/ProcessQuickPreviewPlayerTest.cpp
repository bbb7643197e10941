#include "platform/linux/ProcessQuickPreviewPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>

namespace {

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool ProcessAlive(qint64 pid)
{
    // /proc/<pid> goes once the process has been reaped by its parent.
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

TEST(ProcessQuickPreviewPlayer, StopEndsAPlayerThatHeedsTerminate)
{
    ProcessQuickPreviewPlayer player(5000);
    ASSERT_TRUE(player.Start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    EXPECT_TRUE(player.IsRunning());
    const qint64 pid = player.RunningProcessId();
    QElapsedTimer clock;
    clock.start();
    player.Stop();
    EXPECT_FALSE(player.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return player.LivingPlayers() == 0; }, 4000));
    // Ended by the terminate request, well before the grace period ran out.
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(pid); }, 2000));
}

TEST(ProcessQuickPreviewPlayer, APlayerThatIgnoresTerminateIsKilledAfterTheGracePeriod)
{
    ProcessQuickPreviewPlayer player(300);
    // env ignores the signal, and the ignored signal stays ignored across exec.
    ASSERT_TRUE(player.Start(QStringLiteral("/usr/bin/env"),
                             {QStringLiteral("--ignore-signal=TERM"), QStringLiteral("sleep"), QStringLiteral("30")}));
    // Stop only once env has become sleep, with the signal ignored.
    const qint64 pid = player.RunningProcessId();
    ASSERT_TRUE(WaitUntil(
        [&] {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep";
        },
        5000));
    QElapsedTimer clock;
    clock.start();
    player.Stop();
    // The stop returns at once; the kill follows the grace period.
    EXPECT_LT(clock.elapsed(), 200);
    EXPECT_EQ(player.LivingPlayers(), 1);
    ASSERT_TRUE(WaitUntil([&] { return player.LivingPlayers() == 0; }, 5000));
    EXPECT_GE(clock.elapsed(), 250);
}

TEST(ProcessQuickPreviewPlayer, ANewStartStopsThePreviousPlayerAndABadProgramStartsNothing)
{
    ProcessQuickPreviewPlayer player(2000);
    ASSERT_TRUE(player.Start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    const qint64 first = player.RunningProcessId();
    ASSERT_TRUE(player.Start(QStringLiteral("sleep"), {QStringLiteral("31")}));
    EXPECT_NE(player.RunningProcessId(), first);
    ASSERT_TRUE(WaitUntil([&] { return player.LivingPlayers() == 1; }, 4000));
    EXPECT_TRUE(player.IsRunning());

    EXPECT_FALSE(player.Start(QStringLiteral("/nonexistent/player"), {}));
    EXPECT_FALSE(player.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return player.LivingPlayers() == 0; }, 4000));
}

TEST(ProcessQuickPreviewPlayer, PlayersStillRunningEndWithTheObject)
{
    qint64 pid = 0;
    {
        ProcessQuickPreviewPlayer player(1000);
        ASSERT_TRUE(player.Start(QStringLiteral("sleep"), {QStringLiteral("30")}));
        pid = player.RunningProcessId();
    }
    EXPECT_FALSE(ProcessAlive(pid));
}

// A player the user closes says so (its copy can go); one that Stop or the
// next Start ended does not.
TEST(ProcessQuickPreviewPlayer, OnlyAPlayerThatEndsByItselfIsReported)
{
    ProcessQuickPreviewPlayer player(1000);
    int ended = 0;
    player.SetEndedHandler([&] { ++ended; });
    ASSERT_TRUE(player.Start(QStringLiteral("sleep"), {QStringLiteral("0.2")}));
    ASSERT_TRUE(WaitUntil([&] { return ended == 1; }, 5000));
    EXPECT_FALSE(player.IsRunning());

    ASSERT_TRUE(player.Start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    player.Stop();
    ASSERT_TRUE(player.Start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    ASSERT_TRUE(player.Start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    player.Stop();
    ASSERT_TRUE(WaitUntil([&] { return player.LivingPlayers() == 0; }, 5000));
    EXPECT_EQ(ended, 1);
}
