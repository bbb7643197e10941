#pragma once

#include <QGradientStops>
#include <QString>
#include <QWidget>

class QPainter;

// A square gauge: a thick grey 266-degree track open at the bottom, a value
// sector growing clockwise from the start angle, dots at both ends of the
// value, a light inner disc and the percentage over the word "Complete".
class QRoundProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit QRoundProgressBar(QWidget *parent = nullptr);
    ~QRoundProgressBar() override;

    double Minimum() const { return m_minimum; }
    double Maximum() const { return m_maximum; }
    double Value() const { return m_value; }
    double StartAngle() const { return m_startAngle; }
    int Decimals() const { return m_decimals; }
    int PlaceholderMask() const { return m_placeholderMask; }

    void setDecimalPlaces(int decimals);
    void setStartAngle(double degrees);
    void setColourStops(const QGradientStops &stops);
    void setFormat(const QString &format);

    // The centre text for value: the format with "%v", "%p" and "%m" filled
    // in, a line break and "Complete".
    QString composeText(double value) const;

    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

public slots:
    void setRange(double minimum, double maximum);
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setValue(double value);
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshValueBrush();
    void paintTrack(QPainter &p, const QRectF &base);
    void paintValue(QPainter &p, const QRectF &base, double sweep);
    void paintCentreText(QPainter &p, const QRectF &inner);
    void scanFormatPlaceholders();
    double percentage(double value) const;

    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
    double m_startAngle = 90;
    QGradientStops m_colourStops;
    bool m_brushDirty = false;
    QString m_format = QStringLiteral("%p%");
    int m_decimals = 1;
    int m_placeholderMask = 2;
};
