#pragma once

class QMouseEvent;
class QPoint;
class QWidget;

// Dragging a window without a title bar with the left mouse button. The
// window keeps the offset between the pointer and its frame's corner.
class WindowDrag
{
public:
    // A left-button press stores the offset and is accepted; other buttons are left alone.
    static void Press(QWidget *window, QMouseEvent *event, QPoint &offset);
    // A move with the left button held moves the window along and is accepted.
    static void Move(QWidget *window, QMouseEvent *event, const QPoint &offset);
};
