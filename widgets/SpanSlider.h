#pragma once

#include <QWidget>

// A horizontal slider with two handles that mark a span [lower, upper] of a
// 64-bit range. A dragged handle can neither cross nor meet the other.
// Setting a value that is already held emits nothing, so the slider can be
// tied both ways to a pair of spin boxes.
class SpanSlider : public QWidget
{
    Q_OBJECT

public:
    explicit SpanSlider(QWidget *parent = nullptr);

    qint64 Minimum() const { return m_min; }
    qint64 Maximum() const { return m_max; }
    qint64 LowerValue() const { return m_lower; }
    qint64 UpperValue() const { return m_upper; }

    // Sets the range; the values are held inside it (with signals).
    void SetRange(qint64 minimum, qint64 maximum);
    // Sets both values and then the range at once, without signals and
    // without bounding the values by the previous range.
    void SetSpanQuietly(qint64 lower, qint64 upper, qint64 minimum, qint64 maximum);

    // The x of a value's handle centre, and the value under an x (for tests
    // and the mouse).
    int PositionOf(qint64 value) const;
    qint64 ValueAt(int x) const;

    QSize sizeHint() const override;

public slots:
    void SetLowerValue(qint64 value);
    void SetUpperValue(qint64 value);

signals:
    void LowerValueChanged(qint64 value);
    void UpperValueChanged(qint64 value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Handle { None, Lower, Upper };
    static constexpr int HandleWidth = 12;
    QRect HandleRect(qint64 value) const;
    void DragTo(int x);

    qint64 m_min = 0;
    qint64 m_max = 99;
    qint64 m_lower = 0;
    qint64 m_upper = 99;
    Handle m_dragged = Handle::None;
};
