/*
 * Keeps keys and close requests from QDialog's own handlers, which could reject the dialog or
 * click its default button.
 */
#include "app/update/ButtonOnlyDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

void ButtonOnlyDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void ButtonOnlyDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
