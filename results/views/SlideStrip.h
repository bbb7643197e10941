#pragma once

#include "results/views/CoverFlowSlides.h"

#include <QList>
#include <QWidget>

// A plain cover flow: the centred slide large in the middle, its neighbours
// smaller on either side. It paints no caption: its owner shows the centred
// slide's name in the band left free below the slides. A click on a slide
// centres it and reports its id.
class SlideStrip : public QWidget, public CoverFlowSlides
{
    Q_OBJECT

public:
    explicit SlideStrip(QWidget *parent = nullptr);

    void clear() override;
    void addSlide(const QImage &image, qint64 id, const QString &text) override;
    int slideCount() const override;
    qint64 slideId(int index) const override;
    QString slideText(int index) const override;
    void setCenterIndex(int index) override;
    void showSlide(int index) override;
    int centerIndex() const override;

    // Picture drawn for slides that came without one.
    void SetPlaceholder(const QImage &image);

signals:
    void SlidePressed(qint64 id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Slide
    {
        QImage Image;
        qint64 Id = 0;
        QString Text;
    };
    QRect SlideRect(int offset) const;

    QList<Slide> m_slides;
    QImage m_placeholder;
    int m_center = 0;
};
