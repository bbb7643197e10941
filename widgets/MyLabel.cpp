/*
 * Reports presses of any mouse button without passing them to QLabel.
 */
#include "widgets/MyLabel.h"

MyLabel::MyLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

void MyLabel::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}
