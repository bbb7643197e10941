#include "preview/QuickPlayerPlacement.h"

#include <gtest/gtest.h>

#include <string>

// Where the quick player stands: beside the results window whenever the
// screen has room, otherwise over the finds' side only, never over the tool
// bar (Back), the left pane or the bottom strip, and always on the screen.
namespace {

std::string RectText(const QRect &r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

// A results window at window on a 1600x1000 screen, its finds' side from
// the heading's foot to the bottom strip's top.
QuickPlayerPlacement ResultsAt(const QRect &window)
{
    return {window, QRect(window.left() + 280, window.top() + 120, window.width() - 280, window.height() - 170)};
}

const QRect kScreen(0, 0, 1600, 1000);
const QSize kSound(424, 160);
const QSize kMovie(648, 456);

} // namespace

TEST(QuickPlayerPlacement, StandsBesideTheWindowOrCoversOnlyTheFinds)
{
    struct Case
    {
        const char *what;
        QRect window;
        QSize player;
        QRect available;
        bool beside; // hides nothing of the window
    };
    const Case cases[] = {
        {"room on the right", QRect(100, 100, 1000, 700), kSound, kScreen, true},
        {"room on the left only", QRect(550, 100, 1000, 700), kSound, kScreen, true},
        {"room below only", QRect(300, 20, 1000, 700), kSound, kScreen, true},
        {"room above only", QRect(300, 260, 1000, 700), kSound, kScreen, true},
        {"a movie on the right", QRect(0, 100, 900, 700), kMovie, kScreen, true},
        {"centred, no room around a sound", QRect(250, 140, 1100, 720), kSound, kScreen, false},
        {"centred, no room around a movie", QRect(250, 140, 1100, 720), kMovie, kScreen, false},
        {"the whole screen", kScreen, kMovie, kScreen, false},
        {"a window too short for a movie", QRect(575, 200, 850, 600), kMovie, QRect(0, 0, 2000, 1100), false},
        {"a screen not at the origin", QRect(1700, 150, 1100, 800), kSound, QRect(1600, 0, 1280, 1024), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QuickPlayerPlacement place = ResultsAt(c.window);
        const QRect player(place.Place(c.player, c.available), c.player);
        EXPECT_TRUE(c.available.contains(player)) << RectText(player);
        const QRect covered = player.intersected(c.window);
        if (c.beside) {
            EXPECT_TRUE(covered.isEmpty()) << RectText(covered);
        } else {
            // The left pane stays in sight; so does, where the player
            // fits under the heading, everything but the finds.
            const QRect leftPane(c.window.topLeft(), QPoint(place.Coverable.left() - 1, c.window.bottom()));
            EXPECT_FALSE(covered.intersects(leftPane)) << RectText(covered);
            if (c.player.height() <= place.Coverable.height()) {
                EXPECT_TRUE(place.Coverable.contains(covered)) << RectText(covered);
            }
            // The tool bar, with Back at its left end, stays in sight.
            const QRect toolBar(c.window.topLeft(), QSize(c.window.width(), 50));
            EXPECT_FALSE(player.intersects(toolBar)) << RectText(player);
        }
    }
}

// Larger than what may be covered: it still stays on the screen.
TEST(QuickPlayerPlacement, APlayerLargerThanTheFindsStaysOnTheScreen)
{
    const QuickPlayerPlacement place = ResultsAt(QRect(0, 0, 800, 600));
    const QRect available(0, 0, 800, 600);
    const QRect player(place.Place(QSize(700, 500), available), QSize(700, 500));
    EXPECT_TRUE(available.contains(player)) << RectText(player);
}

TEST(QuickPlayerPlacement, ArgumentsRoundTripAndBadOnesAreRefused)
{
    const QuickPlayerPlacement place = ResultsAt(QRect(-20, 30, 1100, 720));
    const QStringList arguments = place.Arguments();
    EXPECT_EQ(arguments, QStringList({"--beside=-20,30,1100,720", "--over=260,150,820,550"}));
    const auto back = QuickPlayerPlacement::FromArguments(QStringList{"x"} + arguments);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Window, place.Window);
    EXPECT_EQ(back->Coverable, place.Coverable);

    EXPECT_TRUE(QuickPlayerPlacement().Arguments().isEmpty());
    const QStringList refused[] = {
        {},
        {"--beside=0,0,100,100"},
        {"--beside=0,0,100,100", "--over=0,0,100"},
        {"--beside=0,0,100,100", "--over=0,0,0,100"},
        {"--beside=0,0,100,-5", "--over=0,0,10,10"},
        {"--beside=0,0,100,100", "--over=a,0,10,10"},
        {"--beside=0,0,99999999,100", "--over=0,0,10,10"},
        {"--beside=0,0,100,100", "--over=2147483647,0,10,10"},
        {"--beside=-2147483648,0,100,100", "--over=0,0,10,10"},
    };
    for (const QStringList &a : refused)
        EXPECT_FALSE(QuickPlayerPlacement::FromArguments(a).has_value()) << qPrintable(a.join(' '));
}
