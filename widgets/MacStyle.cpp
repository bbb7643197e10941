/*
 * Replaces a few measures of the Fusion style and marks widgets with Qt's size attributes while it
 * answers a measure or draws. Whatever pixelMetric and drawControl do not fix themselves goes on
 * to the base style.
 */
#include "widgets/MacStyle.h"

#include <QStyleFactory>
#include <QStyleOptionProgressBar>
#include <QWidget>

namespace {

// The size policy of a widget is kept in its mini/small/normal attributes.
void SetSizePolicyOf(const QWidget *widget, Qt::WidgetAttribute size)
{
    // Measures are asked for often, so a widget that already has the size is left alone.
    if (widget == nullptr || widget->testAttribute(size))
        return;
    // Style calls pass widgets as const, but setting an attribute needs a mutable one.
    QWidget *w = const_cast<QWidget *>(widget);
    // All three are written together so that only the requested size stays set.
    w->setAttribute(Qt::WA_MacNormalSize, size == Qt::WA_MacNormalSize);
    w->setAttribute(Qt::WA_MacSmallSize, size == Qt::WA_MacSmallSize);
    w->setAttribute(Qt::WA_MacMiniSize, size == Qt::WA_MacMiniSize);
}

} // namespace

MacStyle::MacStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

MacStyle *MacStyle::SetOn(QWidget *widget)
{
    auto *style = new MacStyle;
    // QWidget::setStyle does not take ownership; the parent link deletes the style with its
    // widget.
    style->setParent(widget);
    widget->setStyle(style);
    return style;
}

int MacStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ButtonDefaultIndicator:
        return 0;
    case PM_DefaultFrameWidth:
        return 2;
    case PM_HeaderMargin:
        return 2;
    case PM_ComboBoxFrameWidth:
        return 8;
    case PM_ScrollBarExtent:
        // Only the size mark changes here; the extent itself still comes from the base style.
        SetSizePolicyOf(widget, Qt::WA_MacSmallSize);
        return QProxyStyle::pixelMetric(metric, option, widget);
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        SetSizePolicyOf(widget, Qt::WA_MacMiniSize);
        return 16;
    case PM_CheckBoxLabelSpacing:
        return 16;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void MacStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    if (element == CE_ProgressBar && qstyleoption_cast<const QStyleOptionProgressBar *>(option) != nullptr)
        SetSizePolicyOf(widget, Qt::WA_MacMiniSize);
    QProxyStyle::drawControl(element, option, painter, widget);
}
