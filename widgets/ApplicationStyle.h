#pragma once

#include <QProxyStyle>

// The program's look: Fusion with a few measures of a native desktop
// (roomier buttons and menus, a thin splitter, flat tool bars), and a
// list's sort arrow pointing up for an ascending order and down for a
// descending one, as on the desktops people know (Fusion points the other
// way).
class ApplicationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    ApplicationStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void polish(QPalette &palette) override;
    using QProxyStyle::polish;

    // The light palette the program uses everywhere.
    static QPalette StandardPalette();
};
