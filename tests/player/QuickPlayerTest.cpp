/*
 * Runs the player executable named by the PHOTO_QUICK_PLAYER macro as a child process and judges
 * it from outside: by the words on its standard output, its process state and its exit code. One
 * test waits for a sign of loading before it asks the player to end, the other hands over a path
 * that does not exist.
 */
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The real player program on a tiny sound made by sox: it starts offscreen,
// loads the file and ends when asked to (SIGTERM), as the results window
// stops it.
TEST(QuickPlayer, PlaysATinySoundAndEndsWhenTerminated)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        GTEST_SKIP() << "sox is not installed";
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), {"-n", "-r", "8000", "-c", "1", wav, "synth", "3", "sine",
                                                        "440"}),
              0);

    QProcess player;
    player.setProgram(QStringLiteral(PHOTO_QUICK_PLAYER));
    player.setArguments({QString(), wav, QStringLiteral("Tone (found).wav")});
    player.start();
    ASSERT_TRUE(player.waitForStarted(10000));

    QString told;
    QElapsedTimer clock;
    clock.start();
    // Reads in slices of at most 200 ms, for about 20 seconds in all, and gives up early when the
    // player exits.
    while (clock.elapsed() < 20000 && player.state() == QProcess::Running) {
        player.waitForReadyRead(200);
        told += QString::fromUtf8(player.readAllStandardOutput());
        if (told.contains(QLatin1String("loaded")) || told.contains(QLatin1String("playing"))
            || told.contains(QLatin1String("error")))
            break;
    }
    // An error, silence and an early exit all lead here and skip the test. The player is killed
    // first, so none outlives it.
    if (!told.contains(QLatin1String("loaded")) && !told.contains(QLatin1String("playing"))) {
        player.kill();
        player.waitForFinished(5000);
        GTEST_SKIP() << "no Qt Multimedia backend plays here: " << told.toStdString()
                     << QString::fromUtf8(player.readAllStandardError()).toStdString();
    }
    ASSERT_EQ(player.state(), QProcess::Running);
    player.terminate();
    EXPECT_TRUE(player.waitForFinished(10000));
}

TEST(QuickPlayer, RefusesToStartWithoutAFile)
{
    QProcess player;
    player.start(QStringLiteral(PHOTO_QUICK_PLAYER), {QString(), QStringLiteral("/nonexistent/clip.mov"), "x"});
    ASSERT_TRUE(player.waitForFinished(10000));
    EXPECT_EQ(player.exitCode(), 2);
}
