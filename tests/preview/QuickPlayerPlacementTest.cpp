#include "preview/QuickPlayerPlacement.h"

#include <gtest/gtest.h>

#include <string>

// Where the quick player stands: beside the results window whenever the
// screen has room, otherwise over the finds' side only (smaller where that
// side is), never over the tool bar (Back), the folder tree or the bottom
// strip, and always on the screen.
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
        bool whole;  // keeps the size it asked for
    };
    const Case cases[] = {
        {"room on the right", QRect(100, 100, 1000, 700), kSound, kScreen, true, true},
        {"room on the left only", QRect(550, 100, 1000, 700), kSound, kScreen, true, true},
        {"room below only", QRect(300, 20, 1000, 700), kSound, kScreen, true, true},
        {"room above only", QRect(300, 260, 1000, 700), kSound, kScreen, true, true},
        {"a movie on the right", QRect(0, 100, 900, 700), kMovie, kScreen, true, true},
        {"centred, no room around a sound", QRect(250, 140, 1100, 720), kSound, kScreen, false, true},
        {"centred, no room around a movie", QRect(250, 140, 1100, 720), kMovie, kScreen, false, true},
        {"the whole screen", kScreen, kMovie, kScreen, false, true},
        // A small window a little right of the centre: the screen to its
        // left was as wide as the part of a movie's player left over it.
        {"a small window right of the centre", QRect(390, 200, 850, 600), kMovie, kScreen, false, false},
        {"a small window left of the centre", QRect(360, 200, 850, 600), kMovie, kScreen, false, false},
        {"a window too short for a movie", QRect(575, 200, 850, 600), kMovie, QRect(0, 0, 2000, 1100), false,
         false},
        {"a screen not at the origin", QRect(1700, 150, 1100, 800), kSound, QRect(1600, 0, 1280, 1024), false,
         true},
        {"the whole of a small screen", QRect(0, 0, 800, 600), QSize(700, 500), QRect(0, 0, 800, 600), false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QuickPlayerPlacement place = ResultsAt(c.window);
        const QRect player = place.Place(c.player, c.available);
        EXPECT_TRUE(c.available.contains(player)) << RectText(player);
        EXPECT_EQ(player.size() == c.player, c.whole) << RectText(player);
        EXPECT_TRUE(player.width() <= c.player.width() && player.height() <= c.player.height())
            << RectText(player);
        const QRect covered = player.intersected(c.window);
        if (c.beside) {
            EXPECT_TRUE(covered.isEmpty()) << RectText(covered);
        } else {
            // Only the list and preview side: the folder tree, the tool bar
            // (Back at its left end) and the bottom strip stay in sight.
            EXPECT_TRUE(place.Coverable.contains(covered)) << RectText(covered);
            // Where it covers, it reaches past the window where the screen
            // goes on, so that it covers the least.
            if (c.window.right() < c.available.right()) {
                EXPECT_EQ(player.right(), c.available.right()) << RectText(player);
            }
        }
    }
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
