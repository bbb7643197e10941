#include "results/views/MyRightTreeWidget.h"

#include "scan/GlobalApp.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>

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

MyRightTreeWidget::MyRightTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
}

void MyRightTreeWidget::SetRecoverAction(QAction *action)
{
    m_recoverAction = action;
}

void MyRightTreeWidget::keyPressEvent(QKeyEvent *event)
{
    const GlobalApp &app = GlobalApp::Instance();
    if (app.ResultsViewFilling || app.PreviewRunning) {
        event->ignore();
        return;
    }
    {
        InputScope scope(m_userInput);
        QTreeWidget::keyPressEvent(event);
    }
    if (event->key() != Qt::Key_Space)
        return;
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
    std::unique_ptr<QMenu> menu(BuildContextMenu(event->pos()));
    if (menu)
        menu->exec(QCursor::pos());
}

void MyRightTreeWidget::mousePressEvent(QMouseEvent *event)
{
    InputScope scope(m_userInput);
    QTreeWidget::mousePressEvent(event);
}

void MyRightTreeWidget::mouseMoveEvent(QMouseEvent *event)
{
    InputScope scope(m_userInput);
    QTreeWidget::mouseMoveEvent(event);
}

void MyRightTreeWidget::mouseReleaseEvent(QMouseEvent *event)
{
    InputScope scope(m_userInput);
    QTreeWidget::mouseReleaseEvent(event);
}
