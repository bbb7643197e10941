#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <optional>

// Where the quick-preview player's window goes: beside the results window
// that started it, so that it hides none of that window's controls; where
// the screen leaves no room beside it, over the part of the window that
// shows the finds (the list and the preview), never over its tool bar (Back
// among them), its folder tree or its bottom strip, and smaller where that
// part is smaller than the player. The results window hands both
// rectangles to the player program as arguments; the player, which alone
// knows its size once it knows what it plays, places itself with Place().
class QuickPlayerPlacement
{
public:
    QRect Window;    // the results window's frame, global coordinates
    QRect Coverable; // the part of it the player may cover when it must

    bool IsValid() const { return Window.isValid() && Coverable.isValid(); }

    // "--beside=X,Y,W,H" (the window) and "--over=X,Y,W,H" (what may be
    // covered); none for a placement that is not valid.
    QStringList Arguments() const;
    // The placement of arguments written by Arguments(); nothing when
    // either is missing or not four whole numbers with a positive size.
    static std::optional<QuickPlayerPlacement> FromArguments(const QStringList &arguments);

    // The frame of a player that would like the size frame, on a screen
    // whose free area is available:
    //  1. beside the window: to its right, else its left, below or above it,
    //     the first that stays on the screen and hides none of it;
    //  2. else over the finds' side, at its top right corner, reaching out
    //     past the window's right edge where the screen goes on, so that it
    //     covers the least of the window; shrunk to the room there is (the
    //     finds' side and the screen to its right) where it is larger.
    // The frame returned is always on the screen. Where the finds' side is
    // off the screen, the player keeps its size at the screen's top right.
    QRect Place(const QSize &frame, const QRect &available) const;

private:
    std::optional<QRect> Beside(const QSize &frame, const QRect &available) const;
    std::optional<QRect> OverTheFinds(const QSize &frame, const QRect &available) const;
};
