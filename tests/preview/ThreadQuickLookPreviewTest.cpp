#include "preview/ThreadQuickLookPreview.h"

#include "platform/fake/FakeQuickPreviewPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct QuickLook
{
    QuickLook()
        : look(player, QStringLiteral("/opt/share/FileUtil"), enabled, shown)
    {
        copy = dir.filePath(QStringLiteral("song.m4a"));
        QFile f(copy);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ftyp");
        // The worker's part: every request for `copy` gets a fresh file of
        // its own, as the preview folder gives; others get their path.
        look.SetCopyRequest(
            [this](qint64 id, const QString &name, quint64 ticket) {
                asked << id;
                QString path = copyFor.value(id);
                if (path == copy) {
                    path = dir.filePath(QString::number(ticket) + QStringLiteral("song.m4a"));
                    QFile::copy(copy, path);
                }
                const ThreadQuickLookPreview::MediaCopy made{path, name.trimmed()};
                if (answerAtOnce)
                    played = look.CopyReady(ticket, made);
                else
                    waiting = {ticket, made};
            },
            [this] { ++cancels; });
        look.SetCopyRemover([this](const QString &path) {
            removed << path;
            QFile::remove(path);
        });
        look.SetNotice([this] { ++notices; });
    }

    // A request answered by the worker at once: true when the copy plays.
    bool Preview(qint64 id, const QString &name)
    {
        played = false;
        look.PreviewFind(id, name);
        return played;
    }

    FakeQuickPreviewPlayer player;
    std::atomic<bool> enabled{true};
    std::atomic<bool> shown{false};
    ThreadQuickLookPreview look;
    QTemporaryDir dir;
    QString copy;
    QHash<qint64, QString> copyFor;
    QList<qint64> asked;
    QStringList removed;
    int notices = 0;
    int cancels = 0;
    bool answerAtOnce = true;
    bool played = false;
    std::pair<quint64, ThreadQuickLookPreview::MediaCopy> waiting;
};

} // namespace

TEST(ThreadQuickLookPreview, PlaysTheCopyWithAnEmptyFirstArgumentAndTheNameAsTitle)
{
    QuickLook q;
    q.copyFor.insert(42, q.copy);
    EXPECT_TRUE(q.Preview(42, QStringLiteral(" Song.m4a ")));
    ASSERT_EQ(q.player.Starts.size(), 1);
    EXPECT_EQ(q.player.Starts[0].Program, "/opt/share/FileUtil");
    EXPECT_EQ(q.player.Starts[0].Arguments,
              QStringList({QString(), q.dir.filePath(QStringLiteral("1song.m4a")), "Song.m4a"}));
    EXPECT_EQ(q.asked, QList<qint64>({42}));
    // The running player was asked to stop before the copy was made.
    EXPECT_GE(q.player.StopCalls, 1);

    // A second preview ends the first player before the next one starts.
    EXPECT_TRUE(q.Preview(42, QStringLiteral("Song.m4a")));
    EXPECT_EQ(q.player.StoppedPlayers, 1);
    EXPECT_EQ(q.player.Starts.size(), 2);
    q.look.Stop();
    EXPECT_FALSE(q.player.IsRunning());

    // Where the window asks the player to stand comes after the title, taken
    // at each start (the window may have moved meanwhile).
    QRect window(10, 20, 900, 600);
    q.look.SetPlacement([&window] { return QuickPlayerPlacement{window, window.adjusted(300, 100, 0, -50)}; });
    EXPECT_TRUE(q.Preview(42, QStringLiteral("Song.m4a")));
    window.moveTo(30, 40);
    EXPECT_TRUE(q.Preview(42, QStringLiteral("Song.m4a")));
    ASSERT_EQ(q.player.Starts.size(), 4);
    EXPECT_EQ(q.player.Starts[2].Arguments.mid(2),
              QStringList({"Song.m4a", "--beside=10,20,900,600", "--over=310,120,600,450"}));
    EXPECT_EQ(q.player.Starts[3].Arguments.mid(2),
              QStringList({"Song.m4a", "--beside=30,40,900,600", "--over=330,140,600,450"}));
    q.look.Stop();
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
        EXPECT_FALSE(q.Preview(id, QStringLiteral("clip.mov"))) << id;
    EXPECT_TRUE(q.player.Starts.isEmpty());
    // No copy, no notice; the copies that exist bring the notice once.
    EXPECT_EQ(q.notices, 1);
}

TEST(ThreadQuickLookPreview, TheNoticeComesOncePerRequestUntilTurnedOff)
{
    QuickLook q;
    q.copyFor.insert(5, q.copy);
    q.Preview(5, QStringLiteral("a.mp3"));
    EXPECT_EQ(q.notices, 1);
    // Within one request it does not come again.
    q.Preview(5, QStringLiteral("a.mp3"));
    EXPECT_EQ(q.notices, 1);
    // The next request (the window clears the shown flag) brings it again.
    q.shown = false;
    q.Preview(5, QStringLiteral("a.mp3"));
    EXPECT_EQ(q.notices, 2);
    // Turned off: never again, until a new scan sets it back.
    q.enabled = false;
    q.shown = false;
    q.Preview(5, QStringLiteral("a.mp3"));
    EXPECT_EQ(q.notices, 2);
    q.enabled = true;
    q.shown = false;
    q.Preview(5, QStringLiteral("a.mp3"));
    EXPECT_EQ(q.notices, 3);
    EXPECT_EQ(q.player.Starts.size(), 5);
}

// Copies do not pile up in the preview folder: each goes when its player is
// stopped, when the user closes the player, and when the next preview starts.
// Only a player the user closed is told on, so that the results window takes
// the keyboard back.
TEST(ThreadQuickLookPreview, EachCopyGoesWhenItsPlayerStopsOrTheNextPreviewStarts)
{
    QuickLook q;
    q.copyFor.insert(1, q.copy);
    const struct
    {
        const char *what;
        std::function<void()> end;
        bool byTheUser; // the results window is told, to take the keyboard back
    } ends[] = {
        {"the next preview", [&] { q.Preview(1, QStringLiteral("a.mov")); }, false},
        {"a pane change", [&] { q.look.Stop(); }, false},
        {"the user closing the player", [&] { q.player.EndByItself(); }, true},
    };
    int closed = 0;
    bool copyGoneWhenTold = false;
    for (const auto &end : ends) {
        SCOPED_TRACE(end.what);
        ASSERT_TRUE(q.Preview(1, QStringLiteral("a.mov")));
        const QString playing = q.player.Starts.last().Arguments.at(1);
        ASSERT_TRUE(QFileInfo::exists(playing));
        closed = 0;
        q.look.SetClosedNotice([&] {
            ++closed;
            copyGoneWhenTold = !QFileInfo::exists(playing);
        });
        end.end();
        q.look.SetClosedNotice({});
        EXPECT_FALSE(QFileInfo::exists(playing));
        EXPECT_TRUE(q.removed.contains(playing));
        EXPECT_EQ(closed, end.byTheUser ? 1 : 0);
        if (end.byTheUser) {
            EXPECT_TRUE(copyGoneWhenTold);
        }
    }
    q.look.Stop();
    // Only the template copy of the test is left.
    EXPECT_EQ(QDir(q.dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("song.m4a")}));
}

// The copy is made by a worker: a request overtaken by the next, or called
// off by a pane change, never plays, and its copy is removed when it comes.
TEST(ThreadQuickLookPreview, ACopyThatComesTooLateIsRemovedUnplayed)
{
    QuickLook q;
    q.answerAtOnce = false;
    q.copyFor.insert(1, q.copy);
    q.look.PreviewFind(1, QStringLiteral("a.mov"));
    const auto first = q.waiting;
    q.look.PreviewFind(1, QStringLiteral("b.mov")); // overtakes the first
    EXPECT_EQ(q.cancels, 1);
    const auto second = q.waiting;
    EXPECT_FALSE(q.look.CopyReady(first.first, first.second));
    EXPECT_FALSE(QFileInfo::exists(first.second.Path));
    EXPECT_TRUE(q.player.Starts.isEmpty());
    q.look.Stop(); // called off
    EXPECT_EQ(q.cancels, 2);
    EXPECT_FALSE(q.look.CopyReady(second.first, second.second));
    EXPECT_FALSE(QFileInfo::exists(second.second.Path));
    EXPECT_TRUE(q.player.Starts.isEmpty());
    EXPECT_EQ(q.notices, 0);
}
