#include "results/window/ScanResults.h"

#include "platform/fake/FakeQuickPreviewPlayer.h"
#include "results/views/PictureFlow.h"
#include "results/window/ViewClasses.h"
#include "WindowTestSupport.h"
#include "widgets/AppServices.h"

#include <QCloseEvent>
#include <gtest/gtest.h>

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
