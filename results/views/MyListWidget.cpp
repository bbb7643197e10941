/*
 * Lets the base view act on a key press before a selected item is reported on Space, and answers a
 * right click with a short-lived one-action menu.
 */
#include "results/views/MyListWidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>

#include <memory>

MyListWidget::MyListWidget(QWidget *parent)
    : UserInputView<QListWidget>(parent)
{
    // Names keep their start and extension: elided when an item is painted,
    // so only the items on screen are measured, whatever the folder holds.
    setTextElideMode(Qt::ElideMiddle);
}

void MyListWidget::SetRecoverAction(QAction *action)
{
    m_recoverAction = action;
}

void MyListWidget::keyPressEvent(QKeyEvent *event)
{
    {
        // The scope closes before SpacePressed is emitted, so it covers the base class's handling
        // alone.
        const UserInputScope scope = UserInput();
        QAbstractItemView::keyPressEvent(event);
    }
    if (event->key() != Qt::Key_Space)
        return;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *candidate = item(row);
        if (candidate && candidate->isSelected()) {
            emit SpacePressed(candidate);
            return;
        }
    }
}

QMenu *MyListWidget::BuildContextMenu(const QPoint &pos)
{
    QListWidgetItem *hit = itemAt(pos);
    // The QPointer reads as null once the action is destroyed, so no menu is built then.
    if (!hit || !hit->listWidget() || !hit->isSelected() || !m_recoverAction)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->addAction(m_recoverAction);
    return menu;
}

void MyListWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // exec() blocks until the menu closes. Deleting the menu leaves the action alive, as
    // addAction() takes no ownership.
    std::unique_ptr<QMenu> menu(BuildContextMenu(event->pos()));
    if (menu)
        menu->exec(QCursor::pos());
}
