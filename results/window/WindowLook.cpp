/*
 * Sets fonts, palette colours and the item-view style on widgets passed in by the caller. The
 * colour helpers change a copy of the widget's palette, so nothing shows until setPalette hands it
 * back.
 */
#include "results/window/WindowLook.h"

#include "widgets/ApplicationStyle.h"

#include <QAbstractItemView>
#include <QPalette>
#include <QScrollBar>
#include <QWidget>

namespace WindowLook {

QFont LookFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Lucida Grande"), pointSize);
    font.setStyleHint(QFont::SansSerif);
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

void SetTextColours(QWidget *widget, const QColor &text, const QColor &disabled)
{
    QPalette pal = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, text);
    }
    pal.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    widget->setPalette(pal);
}

void SetBackground(QWidget *widget, const QColor &colour)
{
    QPalette pal = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, colour);
        pal.setColor(group, QPalette::Window, colour);
    }
    widget->setPalette(pal);
    // Without this a plain child widget would not paint its Window colour.
    widget->setAutoFillBackground(true);
}

void ApplyViewStyle(QAbstractItemView *view)
{
    // One style object for every view: the program's (Fusion, the sort
    // arrow pointing the way the order goes).
    static QStyle *style = new ApplicationStyle;
    // QWidget::setStyle does not take ownership, so one static object can serve all views. A style
    // set on a widget does not reach its children, hence the separate calls for the scroll bars.
    view->setStyle(style);
    view->verticalScrollBar()->setStyle(style);
    view->horizontalScrollBar()->setStyle(style);
}

} // namespace WindowLook
