/*
 * Reports hover and keyboard focus through the same two signals, after the base class has handled
 * the event.
 */
#include "widgets/CustomButton.h"

CustomButton::CustomButton(QWidget *parent)
    : QPushButton(parent)
{
    setMouseTracking(true);
}

void CustomButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    emit MouseEnter();
}

void CustomButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    emit MouseLeave();
}

void CustomButton::focusInEvent(QFocusEvent *event)
{
    QPushButton::focusInEvent(event);
    // Mouse and focus are not combined: focusing a hovered button emits MouseEnter again, and
    // losing focus emits MouseLeave though the mouse is still inside.
    emit MouseEnter();
}

void CustomButton::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    emit MouseLeave();
}
