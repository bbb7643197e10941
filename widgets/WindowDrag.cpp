/*
 * Moves a window by keeping the pointer at a fixed offset from its corner; the caller holds the
 * offset between Press and Move.
 */
#include "widgets/WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

void WindowDrag::Press(QWidget *window, QMouseEvent *event, QPoint &offset)
{
    if (event->button() != Qt::LeftButton)
        return;
    // move() places the frame, so the offset is taken from frameGeometry.
    offset = event->globalPosition().toPoint() - window->frameGeometry().topLeft();
    event->accept();
}

void WindowDrag::Move(QWidget *window, QMouseEvent *event, const QPoint &offset)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    window->move(event->globalPosition().toPoint() - offset);
    event->accept();
}
