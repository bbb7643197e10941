#pragma once

#include <QProxyStyle>

// A style set on single widgets (never on the application): a few fixed
// measures, and check indicators and progress bars in the mini size.
// The widget it is set on should own it (MacStyle::SetOn does both).
class MacStyle : public QProxyStyle
{
    Q_OBJECT

public:
    MacStyle();

    // Gives widget a new MacStyle of its own, owned by the widget.
    static MacStyle *SetOn(QWidget *widget);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
