#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>

// What the results views need of a cover flow: a row of slides, each with a
// picture (null: fetched later by the cover flow itself), a 64-bit entry id
// and a caption. The cover flow (PictureFlow) implements it.
class CoverFlowSlides
{
public:
    virtual ~CoverFlowSlides() = default;

    virtual void clear() = 0;
    virtual void addSlide(const QImage &image, qint64 id, const QString &text) = 0;
    virtual int slideCount() const = 0;
    // 0 and an empty text out of range.
    virtual qint64 slideId(int index) const = 0;
    virtual QString slideText(int index) const = 0;
    // Clamps to the slides and centres that slide at once.
    virtual void setCenterIndex(int index) = 0;
    // Moves to that slide.
    virtual void showSlide(int index) = 0;
    virtual int centerIndex() const = 0;
    // Puts the slides in the order of ids, the ids of the slides (a list
    // sorted again); slides it does not name follow in their old order. The
    // slide at the centre stays at the centre, at its new place.
    virtual void ReorderSlides(const QList<qint64> &ids) = 0;
};
