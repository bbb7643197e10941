/*
 * Lets a stored test block key presses, and otherwise reports Space after the standard handling.
 */
#include "results/views/MyLeftTreeWidget.h"

#include <QKeyEvent>
#include <QTreeWidgetItemIterator>

#include <utility>

MyLeftTreeWidget::MyLeftTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
}

void MyLeftTreeWidget::SetKeysRefusedWhile(std::function<bool()> refused)
{
    m_keysRefused = std::move(refused);
}

void MyLeftTreeWidget::keyPressEvent(QKeyEvent *event)
{
    if (m_keysRefused && m_keysRefused()) {
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    }
    // Comes before the signal, so its receivers see the check box already toggled.
    QTreeWidget::keyPressEvent(event);
    if (event->key() != Qt::Key_Space)
        return;
    // Collapsed branches count as well: the iterator walks every item.
    QTreeWidgetItemIterator it(this, QTreeWidgetItemIterator::Selected);
    if (*it)
        emit SpacePressed(*it);
}
