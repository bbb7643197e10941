/*
 * Wraps Qt's Fusion style and overrides a handful of its answers: some pixel measures, a few
 * behaviour hints, the arrow in sorted list headers and the palette. Whatever is not named here is
 * passed on to Fusion through QProxyStyle. Qt calls these methods while it lays out and paints
 * widgets, so they keep no state and depend on nothing but their arguments.
 */
#include "widgets/ApplicationStyle.h"

#include <QStyleFactory>
#include <QStyleOptionHeader>

ApplicationStyle::ApplicationStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int ApplicationStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ToolBarHandleExtent:
        // A zero extent leaves no room for the grip by which a tool bar is dragged.
        return 0;
    case PM_ToolBarItemSpacing:
        return 6;
    case PM_ToolBarFrameWidth:
        return 1;
    case PM_SplitterWidth:
        return 5;
    case PM_MenuBarVMargin:
        return 2;
    case PM_MenuHMargin:
        return 4;
    case PM_MenuVMargin:
        return 5;
    default:
        // The widget and option go along unchanged, since Fusion may derive a measure from them.
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int ApplicationStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_DialogButtonBox_ButtonsHaveIcons:
    case SH_UnderlineShortcut:
        // For these hints 0 means "no": dialog buttons show no icons, and shortcut letters are not
        // underlined.
        return 0;
    case SH_ToolTip_WakeUpDelay:
        // Milliseconds the mouse must rest before a tooltip appears.
        return 500;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    // The cast gives null for a missing option or one of another type, so header must be tested
    // before its sortIndicator is read.
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
    // Other elements, and headers without a sort arrow, are drawn by Fusion as they are.
    if (element != PE_IndicatorHeaderArrow || !header || header->sortIndicator == QStyleOptionHeader::None) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The header view tells an ascending order as SortDown, which Fusion
    // draws as a down arrow: the arrow is turned to point the way the
    // values grow.
    QStyleOptionHeader turned = *header;
    // None was handled above, which leaves two values to swap: SortDown, an ascending list,
    // becomes SortUp and is drawn pointing up.
    turned.sortIndicator = header->sortIndicator == QStyleOptionHeader::SortUp ? QStyleOptionHeader::SortDown
                                                                               : QStyleOptionHeader::SortUp;
    // Names the base class on purpose: an unqualified call would come back here and turn the arrow
    // again without end.
    QProxyStyle::drawPrimitive(element, &turned, painter, widget);
}

// Builds the palette from fixed colours, so it does not follow a dark or tinted system theme. It
// is static and can be used without a style object.
QPalette ApplicationStyle::StandardPalette()
{
    QPalette p;
    const QColor window(0xf4, 0xf5, 0xf7);
    const QColor text(0x1f, 0x23, 0x29);
    const QColor highlight(0x1f, 0x6f, 0xd8);
    // setColor() without a group sets the active, inactive and disabled colours together.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf2, 0xf5, 0xf9));
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfd, 0xe8));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x90, 0x99));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0xfb, 0xfb, 0xfc));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xe9, 0xeb, 0xee));
    p.setColor(QPalette::Mid, QColor(0xc4, 0xc9, 0xd0));
    p.setColor(QPalette::Dark, QColor(0xa6, 0xad, 0xb7));
    p.setColor(QPalette::Shadow, QColor(0x5a, 0x60, 0x69));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, highlight);
    p.setColor(QPalette::LinkVisited, QColor(0x14, 0x4f, 0xa8));
    const QColor disabledText(0xa0, 0xa5, 0xad);
    // The disabled colours must come after the general ones, which would otherwise overwrite them.
    // Roles not named here, such as HighlightedText, look the same in a disabled widget.
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xb8, 0xc4, 0xd6));
    return p;
}

void ApplicationStyle::polish(QPalette &palette)
{
    // The incoming palette is replaced as a whole, so colours it carried before are lost.
    palette = StandardPalette();
}
