#include "app/MyCustomTreeWidget.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

MyCustomTreeWidget::MyCustomTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setContextMenuPolicy(Qt::PreventContextMenu);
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
    switch (event->key()) {
    case Qt::Key_Space:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QTreeWidgetItem *row = currentItem(); row && row->isSelected()) {
            emit itemDoubleClicked(row, 0);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTreeWidgetItem *before = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem *after = currentItem();
    // A row reached by the keyboard is chosen as a click on it would.
    if (after && after != before && after->isSelected())
        emit itemClicked(after, 0);
}

void MyCustomTreeWidget::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}
