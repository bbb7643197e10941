/*
 * Keeps a list of slides and the index of the centred one, and draws that slide with its
 * neighbours. SlideRect gives the place of a slide by its offset from the centre; painting and
 * clicks both use it, so a click hits what is drawn. m_center is 0 for an empty list and otherwise
 * a valid index, which clear and setCenterIndex maintain.
 */
#include "results/views/SlideStrip.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int Neighbours = 3;
// Room kept free under the slides: the results window lays the centred
// slide's name there, 50 pixels above the bottom edge.
constexpr int NameBand = 90;
}

SlideStrip::SlideStrip(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(160);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(24, 24, 24));
    setPalette(pal);
}

void SlideStrip::clear()
{
    m_slides.clear();
    m_center = 0;
    update();
}

void SlideStrip::addSlide(const QImage &image, qint64 id, const QString &text)
{
    m_slides.append({image, id, text});
    update();
}

int SlideStrip::slideCount() const
{
    return int(m_slides.size());
}

qint64 SlideStrip::slideId(int index) const
{
    return index >= 0 && index < m_slides.size() ? m_slides.at(index).Id : 0;
}

QString SlideStrip::slideText(int index) const
{
    return index >= 0 && index < m_slides.size() ? m_slides.at(index).Text : QString();
}

void SlideStrip::setCenterIndex(int index)
{
    // Out of range is clamped: with 5 slides, 9 centres slide 4 and -1 slide 0.
    m_center = m_slides.isEmpty() ? 0 : qBound(0, index, int(m_slides.size()) - 1);
    update();
}

void SlideStrip::showSlide(int index)
{
    setCenterIndex(index);
}

int SlideStrip::centerIndex() const
{
    return m_center;
}

void SlideStrip::SetPlaceholder(const QImage &image)
{
    m_placeholder = image;
}

QRect SlideStrip::SlideRect(int offset) const
{
    const int big = qMax(40, height() - NameBand);
    const int small = big * 2 / 3;
    const int side = offset == 0 ? big : small;
    const int step = small + 12;
    // At 600 x 240, big is 150, small 100 and step 112. Offset 1 is centred at 300 + 112 + 25 =
    // 437, so it starts at 387, 12 pixels past the centre slide's edge at 375; the extra 25 makes
    // up for the wider centre.
    const int cx = width() / 2 + offset * step + (offset > 0 ? (big - small) / 2 : offset < 0 ? -(big - small) / 2 : 0);
    const int top = 10 + (big - side) / 2;
    return QRect(cx - side / 2, top, side, side);
}

void SlideStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int offset = -Neighbours; offset <= Neighbours; ++offset) {
        const int index = m_center + offset;
        if (index < 0 || index >= m_slides.size())
            continue;
        const Slide &slide = m_slides.at(index);
        const QRect r = SlideRect(offset);
        const QImage &image = slide.Image.isNull() ? m_placeholder : slide.Image;
        p.setOpacity(offset == 0 ? 1.0 : 0.55);
        // Neither the slide nor the placeholder has a picture: a grey square keeps the place.
        if (image.isNull()) {
            p.fillRect(r, QColor(70, 70, 70));
        } else {
            const QImage scaled = image.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            p.drawImage(r.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
        }
    }
}

void SlideStrip::mousePressEvent(QMouseEvent *event)
{
    for (int offset = -Neighbours; offset <= Neighbours; ++offset) {
        const int index = m_center + offset;
        if (index < 0 || index >= m_slides.size() || !SlideRect(offset).contains(event->pos()))
            continue;
        showSlide(index);
        emit SlidePressed(m_slides.at(index).Id);
        // showSlide may have moved m_center, so going on would test the click against shifted
        // slides.
        return;
    }
}
