#pragma once

// The user's mouse and keys on a widget, sent as events the way the window
// system delivers them, for the window tests.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

namespace testsupport {

// A click of a mouse button on a row (scrolled into view first).
inline void ClickRow(QTreeWidget *tree, QTreeWidgetItem *row, Qt::MouseButton button = Qt::LeftButton)
{
    tree->scrollToItem(row);
    const QPointF at = tree->visualItemRect(row).center();
    const QPointF global = tree->viewport()->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, global, button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }
}

// A click of the left mouse button at a point of a widget.
inline void ClickAt(QWidget *widget, const QPoint &at)
{
    const QPointF global = widget->mapToGlobal(QPointF(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// A key pressed and let go on target, with the modifiers held and the text
// the key types (a letter's text is what a list's type-ahead searches for).
inline void PressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

} // namespace testsupport
