#include "results/views/MyListWidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <memory>

namespace {

// Counts the user's input being handled, for InUserInput().
struct InputScope
{
    explicit InputScope(int &depth) : m_depth(depth) { ++m_depth; }
    ~InputScope() { --m_depth; }
    InputScope(const InputScope &) = delete;
    InputScope &operator=(const InputScope &) = delete;
    int &m_depth;
};

} // namespace

MyListWidget::MyListWidget(QWidget *parent)
    : QListWidget(parent)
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
        InputScope scope(m_userInput);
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
    if (!hit || !hit->listWidget() || !hit->isSelected() || !m_recoverAction)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->addAction(m_recoverAction);
    return menu;
}

void MyListWidget::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(BuildContextMenu(event->pos()));
    if (menu)
        menu->exec(QCursor::pos());
}

void MyListWidget::mousePressEvent(QMouseEvent *event)
{
    InputScope scope(m_userInput);
    QListWidget::mousePressEvent(event);
}

void MyListWidget::mouseMoveEvent(QMouseEvent *event)
{
    InputScope scope(m_userInput);
    QListWidget::mouseMoveEvent(event);
}

void MyListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    InputScope scope(m_userInput);
    QListWidget::mouseReleaseEvent(event);
}
