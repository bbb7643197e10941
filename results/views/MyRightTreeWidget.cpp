/*
 * Puts key presses through an optional refusal test, lets the tree handle the accepted ones, then
 * reports a selected row on Space; a right click builds a menu for that one click.
 */
#include "results/views/MyRightTreeWidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidgetItemIterator>

#include <memory>
#include <utility>

MyRightTreeWidget::MyRightTreeWidget(QWidget *parent)
    : UserInputView<QTreeWidget>(parent)
{
}

void MyRightTreeWidget::SetRecoverAction(QAction *action)
{
    m_recoverAction = action;
}

void MyRightTreeWidget::SetKeysRefusedWhile(std::function<bool()> refused)
{
    m_keysRefused = std::move(refused);
}

void MyRightTreeWidget::keyPressEvent(QKeyEvent *event)
{
    // Asked anew at each key press; an ignored event goes on to the parent widget.
    if (m_keysRefused && m_keysRefused()) {
        event->ignore();
        return;
    }
    {
        const UserInputScope scope = UserInput();
        QTreeWidget::keyPressEvent(event);
    }
    if (event->key() != Qt::Key_Space)
        return;
    // Stops at the first selected row in tree order, which need not be the current one.
    QTreeWidgetItemIterator it(this, QTreeWidgetItemIterator::Selected);
    if (*it)
        emit SpacePressed(*it);
}

QMenu *MyRightTreeWidget::BuildContextMenu(const QPoint &pos)
{
    QTreeWidgetItem *row = itemAt(pos);
    if (!row || !row->treeWidget() || !row->isSelected() || !m_recoverAction)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->addAction(m_recoverAction);
    return menu;
}

void MyRightTreeWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // Deleting the menu here also takes it off the view's children, so it is not deleted twice.
    std::unique_ptr<QMenu> menu(BuildContextMenu(event->pos()));
    if (menu)
        menu->exec(QCursor::pos());
}
