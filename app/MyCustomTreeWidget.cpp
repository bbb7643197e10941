/*
 * Drops right presses, Space and context menu requests by accepting them without calling
 * QTreeWidget; other presses and keys keep the base behaviour.
 */
#include "app/MyCustomTreeWidget.h"

#include "widgets/KeyboardAccess.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

MyCustomTreeWidget::MyCustomTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setContextMenuPolicy(Qt::PreventContextMenu);
    KeyboardAccess::ChooseRowsByKeyboard(this);
}

void MyCustomTreeWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void MyCustomTreeWidget::keyPressEvent(QKeyEvent *event)
{
    // The base class would select the current row on Space.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void MyCustomTreeWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepted so that the request does not travel on to the parent widget.
    event->accept();
}
