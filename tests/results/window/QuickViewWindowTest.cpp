#include "results/window/ScanResults.h"

#include "SplitMovieCard.h"
#include "device/VOLUMEINFO.h"
#include "platform/fake/FakeQuickPreviewPlayer.h"
#include "preview/PhotoTypes.h"
#include "preview/QPreviewThread.h"
#include "preview/QuickPlayerPlacement.h"
#include "results/model/TREEITEM.h"
#include "results/views/PictureFlow.h"
#include "results/window/ViewClasses.h"
#include "results/window/GlobalApp.h"
#include "WindowTestSupport.h"
#include "widgets/AppServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using windowtest::WaitFor;

namespace {

struct PlayerSwap
{
    PlayerSwap() { AppServices::SetPlayer(&player); }
    ~PlayerSwap() { AppServices::SetPlayer(nullptr); }
    FakeQuickPreviewPlayer player;
};

} // namespace

// Every change of what the right pane shows, Back and a save stop the
// player; so does the selection of a find that has nothing to play.
TEST(QuickViewWindow, ThePlayerStopsOnEveryPaneChangeBackAndSave)
{
    PlayerSwap swap;
    windowtest::ModalResponder answer; // "Select data for recovery."
    ScanResults window;
    ASSERT_NE(window.QuickLookThread, nullptr);
    const std::vector<std::pair<const char *, std::function<void()>>> triggers = {
        {"details view", [&] { window.OnDetailsViewClicked(); }},
        {"thumbnail view", [&] { window.OnThumbViewClicked(); }},
        {"column view", [&] { window.OnColumnViewClicked(); }},
        {"cover flow", [&] { window.OnCoverFlowViewClicked(); }},
        {"recover", [&] { window.OnRecover(); }},
        {"back", [&] { window.OnBack(); }},
    };
    for (const auto &[what, trigger] : triggers) {
        swap.player.Running = true;
        const int before = swap.player.StoppedPlayers;
        trigger();
        EXPECT_EQ(swap.player.StoppedPlayers, before + 1) << what;
        EXPECT_FALSE(swap.player.Running) << what;
    }
}

TEST(QuickViewWindow, TheCoverFlowIsTheRegisteredBrowserWithTheWindowsSlideSize)
{
    PlayerSwap swap;
    ScanResults window;
    ASSERT_NE(window.CoverFlow, nullptr);
    EXPECT_STREQ(window.CoverFlow->metaObject()->className(), "Browser");
    EXPECT_EQ(window.CoverFlow->slideSize(), QSize(120, 100));
    EXPECT_EQ(window.CoverFlow->backgroundColor(), QColor(Qt::black));
}

namespace {

// A results window over a volume of sector-run finds holding one find.
struct OneFindWindow
{
    explicit OneFindWindow(const QString &devicePath, bool removable, const tagNTDIR &find)
    {
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        app.FileUtilPath = QStringLiteral("/opt/share/FileUtil");
        window = std::make_unique<ScanResults>();
        window->ResetScanView();
        app.ShowPreviewNotice = false;
        auto volume = std::make_shared<VOLUMEINFO>();
        volume->MediaKind = removable ? MediaKindCode::ImageRemovableDisk : MediaKindCode::ImageFixedDisk;
        volume->Removable = removable;
        volume->SetDevicePath(devicePath);
        volume->SectorSize = 512;
        window->SetScanVolume(volume);
        QMutexLocker lock(&app.ModelMutex);
        QString name = find.Name;
        app.ItemHash.insert(find.Id, new TREEITEM(&find, name));
    }
    ~OneFindWindow()
    {
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }
    std::unique_ptr<ScanResults> window;
};

} // namespace

// The quick preview's copy is made on the preview worker: the GUI thread
// neither reads the source nor waits for it. A source that hangs (here a
// named pipe nobody writes: opening it waits) leaves the window responsive.
TEST(QuickViewWindow, TheQuickPreviewNeverWaitsForTheSourceOnTheGuiThread)
{
    PlayerSwap swap;
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("hanging-disk"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    SplitMovieCard card; // only its record: the movie is read from the pipe
    OneFindWindow w(fifo, true, card.Record());

    // Lets a reader of the pipe go on: after 30 s should the GUI thread hang
    // in it (a busy machine may be slow, never that slow), at once when the
    // test says so.
    std::atomic<bool> release{false};
    std::atomic<bool> guiHung{false};
    int holder = -1;
    std::thread watchdog([&] {
        QElapsedTimer clock;
        clock.start();
        while (!release && clock.elapsed() < 30000)
            QThread::msleep(5);
        guiHung = !release;
        holder = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    });
    w.window->PreviewVideoFile(card.Record().Id, card.Record().Name);
    release = true;
    watchdog.join();
    EXPECT_FALSE(guiHung.load()) << "the GUI thread opened the source";
    // The worker, let go, ends its copy (a pipe has no sectors to read).
    EXPECT_TRUE(WaitFor([&] { return !w.window->PreviewThread->IsBusy(); }, 30000));
    if (holder >= 0)
        ::close(holder);
}

// A split camera movie of a card plays from a copy of its first 15 MiB,
// made by the worker; the copy goes when the player is stopped.
TEST(QuickViewWindow, ASplitMovieOfACardPlaysItsCappedCopyUntilStopped)
{
    PlayerSwap swap;
    SplitMovieCard card;
    OneFindWindow w(card.path, true, card.Record());
    w.window->PreviewVideoFile(card.Record().Id, card.Record().Name);
    ASSERT_TRUE(WaitFor([&] { return !swap.player.Starts.isEmpty(); }, 30000));
    const QStringList arguments = swap.player.Starts.first().Arguments;
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[2], card.Record().Name);
    EXPECT_EQ(QFileInfo(arguments[1]).size(), PhotoTypes::VideoLimit);
    QFile copy(arguments[1]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.read(SplitMovieCard::HeaderPart), card.header.left(SplitMovieCard::HeaderPart));
    EXPECT_EQ(copy.read(card.mediaStart.size()), card.mediaStart);
    copy.close();
    w.window->KillFileUtilProcesses();
    EXPECT_FALSE(swap.player.IsRunning());
    EXPECT_FALSE(QFileInfo::exists(arguments[1]));
}

// The player is told to stand beside the window (to its right here, where
// the screen has room), or to cover only the finds' side: wherever it goes,
// the window's Back arrow and folder tree stay in sight, and the player
// stays on the screen.
TEST(QuickViewWindow, ThePlayerStandsClearOfTheWindowsBackArrow)
{
    PlayerSwap swap;
    SplitMovieCard card;
    OneFindWindow w(card.path, true, card.Record());
    w.window->resize(w.window->minimumSizeHint());
    w.window->move(0, 0);
    w.window->show();
    ASSERT_TRUE(WaitFor([&] { return w.window->isVisible(); }));
    const QRect available = w.window->screen()->availableGeometry();
    const QRect back(w.window->BackButton->mapToGlobal(QPoint(0, 0)), w.window->BackButton->size());
    ASSERT_TRUE(w.window->frameGeometry().contains(back));
    w.window->PreviewVideoFile(card.Record().Id, card.Record().Name);
    ASSERT_TRUE(WaitFor([&] { return !swap.player.Starts.isEmpty(); }, 30000));
    const QStringList arguments = swap.player.Starts.first().Arguments;
    const auto place = QuickPlayerPlacement::FromArguments(arguments.mid(3));
    ASSERT_TRUE(place.has_value()) << qPrintable(arguments.join(QLatin1Char('|')));
    EXPECT_EQ(place->Window, w.window->frameGeometry());
    EXPECT_FALSE(place->Coverable.intersects(back));
    // A sound's player and a movie's, each with a window manager's frame.
    for (const QSize frame : {QSize(428, 160), QSize(648, 456)}) {
        const QRect player = place->Place(frame, available);
        EXPECT_FALSE(player.intersects(back)) << frame.width();
        EXPECT_TRUE(available.contains(player)) << frame.width();
        // Over the window, only the finds' side: never the folder tree.
        const QRect covered = player.intersected(place->Window);
        EXPECT_TRUE(covered.isEmpty() || place->Coverable.contains(covered)) << frame.width();
    }
    w.window->KillFileUtilProcesses();
}

// The player had the keyboard (a window of its own, in front): once the user
// closes it, the results window has the keyboard again; a player the window
// stopped itself takes nothing back.
TEST(QuickViewWindow, ClosingThePlayerGivesTheKeyboardBackToTheWindow)
{
    PlayerSwap swap;
    SplitMovieCard card;
    OneFindWindow w(card.path, true, card.Record());
    w.window->show();
    ASSERT_TRUE(WaitFor([&] { return w.window->isVisible(); }));
    // The player's window, in front with the keyboard.
    QWidget player;
    player.resize(300, 120);
    player.show();
    player.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &player; }));

    swap.player.Running = true;
    swap.player.EndByItself();
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == w.window.get(); }));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->window(), w.window.get());

    player.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &player; }));
    swap.player.Running = true;
    w.window->KillFileUtilProcesses();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &player);
}
