#include "results/views/MyLeftTreeWidget.h"

#include "scan/GlobalApp.h"

#include <QKeyEvent>
#include <QTreeWidgetItemIterator>

MyLeftTreeWidget::MyLeftTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
}

void MyLeftTreeWidget::keyPressEvent(QKeyEvent *event)
{
    const GlobalApp &app = GlobalApp::Instance();
    if (app.ResultsViewFilling || app.PreviewRunning) {
        event->ignore();
        return;
    }
    QTreeWidget::keyPressEvent(event);
    if (event->key() != Qt::Key_Space)
        return;
    // Collapsed branches count as well: the iterator walks every item.
    QTreeWidgetItemIterator it(this, QTreeWidgetItemIterator::Selected);
    if (*it)
        emit SpacePressed(*it);
}
