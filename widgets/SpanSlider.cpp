/*
 * Maps a 64-bit range onto the widget's width and lets the mouse move two handles along it.
 * PositionOf and ValueAt are the two directions of that mapping; painting and hit tests use the
 * first, dragging the second. A press chooses the handle, and DragTo then passes each new value to
 * the public setters, which bound it, repaint and emit the signal.
 */
#include "widgets/SpanSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SpanSlider::SpanSlider(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QSize SpanSlider::sizeHint() const
{
    return {200, 20};
}

void SpanSlider::SetRange(qint64 minimum, qint64 maximum)
{
    m_min = minimum;
    m_max = qMax(minimum, maximum);
    // The new limits must already be stored, because the setters bound the held values by them and
    // emit a signal for each value that moves.
    SetLowerValue(m_lower);
    SetUpperValue(m_upper);
    update();
}

void SpanSlider::SetSpanQuietly(qint64 lower, qint64 upper, qint64 minimum, qint64 maximum)
{
    // The values are stored as given and not bounded by the new range either, so the caller passes
    // values that fit it.
    m_lower = lower;
    m_upper = upper;
    m_min = minimum;
    m_max = qMax(minimum, maximum);
    update();
}

void SpanSlider::SetLowerValue(qint64 value)
{
    // Only the range bounds the value here; the distance to the other handle is kept by DragTo.
    value = qBound(m_min, value, m_max);
    if (value == m_lower)
        return;
    // Stored before the signal goes out: a connected spin box that sets the same value back meets
    // the early return, and the exchange ends.
    m_lower = value;
    update();
    emit LowerValueChanged(value);
}

void SpanSlider::SetUpperValue(qint64 value)
{
    value = qBound(m_min, value, m_max);
    if (value == m_upper)
        return;
    m_upper = value;
    update();
    emit UpperValueChanged(value);
}

int SpanSlider::PositionOf(qint64 value) const
{
    // The centre of a handle can travel the width less one handle; the lower bound of 1 avoids a
    // division by zero in ValueAt on a very narrow widget.
    const int track = qMax(1, width() - HandleWidth);
    if (m_max <= m_min)
        return HandleWidth / 2;
    const long double part = static_cast<long double>(value - m_min) / static_cast<long double>(m_max - m_min);
    // At a width of 200 the track is 188. On 0 to 99, value 50 gives 94.9, rounded to 95, plus
    // half a handle: x is 101. ValueAt(101) leads back to 50.
    return HandleWidth / 2 + int(part * track + 0.5L);
}

qint64 SpanSlider::ValueAt(int x) const
{
    const int track = qMax(1, width() - HandleWidth);
    // During a drag the pointer can leave the widget; an x beyond either end counts as that end.
    const long double part = qBound(0.0L, static_cast<long double>(x - HandleWidth / 2) / track, 1.0L);
    return m_min + qint64(part * static_cast<long double>(m_max - m_min) + 0.5L);
}

QRect SpanSlider::HandleRect(qint64 value) const
{
    return {PositionOf(value) - HandleWidth / 2, 1, HandleWidth, height() - 2};
}

void SpanSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int mid = height() / 2;
    const QRectF groove(HandleWidth / 2.0, mid - 4, width() - HandleWidth, 8);
    QLinearGradient grey(0, groove.top(), 0, groove.bottom());
    grey.setColorAt(0, QColor(0xB1, 0xB1, 0xB1));
    grey.setColorAt(1, QColor(0xC4, 0xC4, 0xC4));
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.setBrush(grey);
    p.drawRoundedRect(groove, 3, 3);
    const QRectF span(PositionOf(m_lower), groove.top(), PositionOf(m_upper) - PositionOf(m_lower), groove.height());
    p.setBrush(QColor(0x3D, 0x8E, 0xE0));
    p.drawRect(span);
    // The upper handle is painted last and lies on top where the two overlap, in line with
    // mousePressEvent, which mostly picks it there.
    for (const qint64 v : {m_lower, m_upper}) {
        const QRectF r = HandleRect(v);
        QLinearGradient face(0, r.top(), 0, r.bottom());
        face.setColorAt(0, Qt::white);
        face.setColorAt(1, QColor(0xD8, 0xD8, 0xD8));
        p.setPen(QColor(0x5C, 0x5C, 0x5C));
        p.setBrush(face);
        // Moving in by half a pixel puts the one-pixel outline on pixel centres, so it stays sharp
        // under antialiasing.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

void SpanSlider::mousePressEvent(QMouseEvent *event)
{
    // A range of one value leaves nothing to drag.
    if (event->button() != Qt::LeftButton || m_max <= m_min) {
        event->ignore();
        return;
    }
    const int x = event->position().toPoint().x();
    const bool onUpper = HandleRect(m_upper).contains(event->position().toPoint());
    const bool onLower = HandleRect(m_lower).contains(event->position().toPoint());
    // Where the handles overlap, a press left of the lower one's centre takes the lower, any other
    // the upper, so both can be pulled apart.
    if (onLower && onUpper)
        m_dragged = x < PositionOf(m_lower) ? Handle::Lower : Handle::Upper;
    else if (onLower || onUpper)
        m_dragged = onLower ? Handle::Lower : Handle::Upper;
    else // a press on the groove brings the nearer handle there
        m_dragged = qAbs(x - PositionOf(m_lower)) <= qAbs(x - PositionOf(m_upper)) ? Handle::Lower : Handle::Upper;
    // The handle's centre jumps to the pointer at once, even when the press was near its edge.
    DragTo(x);
    event->accept();
}

void SpanSlider::mouseMoveEvent(QMouseEvent *event)
{
    // A move event has no button of its own, so the held buttons are tested.
    if (m_dragged == Handle::None || !(event->buttons() & Qt::LeftButton))
        return;
    DragTo(event->position().toPoint().x());
    event->accept();
}

void SpanSlider::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragged = Handle::None;
    event->accept();
}

// A dragged handle stops one value short of the other.
void SpanSlider::DragTo(int x)
{
    const qint64 v = ValueAt(x);
    if (m_dragged == Handle::Lower)
        SetLowerValue(qMin(v, m_upper - 1));
    else if (m_dragged == Handle::Upper)
        SetUpperValue(qMax(v, m_lower + 1));
}
