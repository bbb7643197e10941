/*
 * Makes the handle three pixels thicker than the base size in a vertical splitter and one pixel
 * wide in a horizontal one, then paints it to match.
 */
#include "widgets/MacSplitterHandle.h"

#include <QLinearGradient>
#include <QPainter>

MacSplitterHandle::MacSplitterHandle(Qt::Orientation orientation, QSplitter *parent)
    : QSplitterHandle(orientation, parent)
{
}

QSize MacSplitterHandle::sizeHint() const
{
    QSize size = QSplitterHandle::sizeHint();
    if (orientation() == Qt::Vertical)
        return QSize(size.width(), size.height() + 3);
    return QSize(1, size.height());
}

void MacSplitterHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    if (orientation() == Qt::Vertical) {
        painter.setPen(QColor(145, 145, 145));
        painter.drawLine(0, 0, w, 0);
        painter.setPen(QColor(142, 142, 142));
        painter.drawLine(0, h - 1, w, h - 1);
        QLinearGradient gradient(0, 0, 0, h - 3);
        gradient.setColorAt(0, QColor(252, 252, 252));
        gradient.setColorAt(1, QColor(223, 223, 223));
        // The fill leaves out the first and last rows, so both border lines stay visible: at a
        // height of 8 it covers rows 1 to 6.
        painter.fillRect(QRect(0, 1, w, h - 2), QBrush(gradient));
    } else {
        painter.setPen(QColor(145, 145, 145));
        painter.drawLine(0, 0, 0, h);
    }
}
