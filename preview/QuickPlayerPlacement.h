#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <optional>

// Where the quick-preview player's window goes: beside the results window
// that started it, so that it hides none of that window's controls; where
// the screen leaves no room beside it, over the part of the window that
// shows the finds, never over its tool bar (Back among them), its left pane
// or its bottom strip. The results window hands both rectangles to the
// player program as arguments; the player, which alone knows its size once
// it knows what it plays, places itself with Place().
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

    // The top left corner of a player whose frame has size frame, on a
    // screen whose free area is available: to the right of the window, else
    // to its left, below or above it, the first that hides none of it; kept
    // on the screen, and where that makes it overlap the window, the place
    // that covers least of it and only what may be covered.
    QPoint Place(const QSize &frame, const QRect &available) const;
};
