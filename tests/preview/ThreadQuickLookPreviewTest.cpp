#include "preview/ThreadQuickLookPreview.h"

#include "platform/fake/FakeQuickPreviewPlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct QuickLook
{
    QuickLook()
        : look(player, QStringLiteral("/opt/share/FileUtil"), enabled, shown)
    {
        copy = dir.filePath(QStringLiteral("7song.m4a"));
        QFile f(copy);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ftyp");
        look.SetCopyMaker([this](qint64 id, const QString &name) {
            asked << id;
            return ThreadQuickLookPreview::MediaCopy{copyFor.value(id), name.trimmed()};
        });
        look.SetNotice([this] { ++notices; });
    }

    FakeQuickPreviewPlayer player;
    std::atomic<bool> enabled{true};
    std::atomic<bool> shown{false};
    ThreadQuickLookPreview look;
    QTemporaryDir dir;
    QString copy;
    QHash<qint64, QString> copyFor;
    QList<qint64> asked;
    int notices = 0;
};

} // namespace

TEST(ThreadQuickLookPreview, PlaysTheCopyWithAnEmptyFirstArgumentAndTheNameAsTitle)
{
    QuickLook q;
    q.copyFor.insert(42, q.copy);
    EXPECT_TRUE(q.look.PreviewFind(42, QStringLiteral(" Song.m4a ")));
    ASSERT_EQ(q.player.Starts.size(), 1);
    EXPECT_EQ(q.player.Starts[0].Program, "/opt/share/FileUtil");
    EXPECT_EQ(q.player.Starts[0].Arguments, QStringList({QString(), q.copy, "Song.m4a"}));
    EXPECT_EQ(q.asked, QList<qint64>({42}));
    // The running player was asked to stop before the copy was made.
    EXPECT_GE(q.player.StopCalls, 1);

    // A second preview ends the first player before the next one starts.
    EXPECT_TRUE(q.look.PreviewFind(42, QStringLiteral("Song.m4a")));
    EXPECT_EQ(q.player.StoppedPlayers, 1);
    EXPECT_EQ(q.player.Starts.size(), 2);
    q.look.Stop();
    EXPECT_FALSE(q.player.IsRunning());
}

TEST(ThreadQuickLookPreview, NothingPlaysWithoutARegularFileCopy)
{
    QuickLook q;
    q.copyFor.insert(1, QString());                                   // nothing extracted
    q.copyFor.insert(2, q.dir.filePath(QStringLiteral("missing.mov"))); // copy gone
    q.copyFor.insert(3, q.dir.path());                                 // a folder
    const QString link = q.dir.filePath(QStringLiteral("link.mov"));
    ASSERT_TRUE(QFile::link(q.copy, link));
    q.copyFor.insert(4, link);                                         // a link
    for (qint64 id : {1, 2, 3, 4, 99})
        EXPECT_FALSE(q.look.PreviewFind(id, QStringLiteral("clip.mov"))) << id;
    EXPECT_TRUE(q.player.Starts.isEmpty());
    // No copy, no notice; the copies that exist bring the notice once.
    EXPECT_EQ(q.notices, 1);
}

TEST(ThreadQuickLookPreview, TheNoticeComesOncePerRequestUntilTurnedOff)
{
    QuickLook q;
    q.copyFor.insert(5, q.copy);
    q.look.PreviewFind(5, QStringLiteral("a.mp3"));
    EXPECT_EQ(q.notices, 1);
    // Within one request it does not come again.
    q.look.PreviewFind(5, QStringLiteral("a.mp3"));
    EXPECT_EQ(q.notices, 1);
    // The next request (the window clears the shown flag) brings it again.
    q.shown = false;
    q.look.PreviewFind(5, QStringLiteral("a.mp3"));
    EXPECT_EQ(q.notices, 2);
    // Turned off: never again, until a new scan sets it back.
    q.enabled = false;
    q.shown = false;
    q.look.PreviewFind(5, QStringLiteral("a.mp3"));
    EXPECT_EQ(q.notices, 2);
    q.enabled = true;
    q.shown = false;
    q.look.PreviewFind(5, QStringLiteral("a.mp3"));
    EXPECT_EQ(q.notices, 3);
    EXPECT_EQ(q.player.Starts.size(), 5);
}
