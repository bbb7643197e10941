#pragma once

#include "results/views/PictureFlowAbstractRenderer.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QSize>

struct SlideInfo;

// Draws the cover flow with integer arithmetic only. Every slide picture is
// turned once into a surface (scaled, transposed so a screen column reads
// one surface row, with a reflection below it, blurred in mode 2); every
// frame casts one ray per screen column against the tilted plane of each
// visible slide. Surfaces are cached by entry id and picture version, at
// most 100 of them.
class PictureFlowSoftwareRenderer : public PictureFlowAbstractRenderer
{
public:
    static constexpr int CacheSize = 100;

    PictureFlowSoftwareRenderer();

    void SetUpBuffer() override;
    void PaintView() override;

    // The frame last drawn (tests look at its pixels).
    const QImage &Buffer() const { return m_buffer; }
    // Draws the frame into the buffer without a widget paint.
    void RenderFrame();

    // A slide picture made into a surface for slides of w x h.
    static QImage MakeSurface(const QImage &picture, int w, int h, QRgb background, int reflectionMode);
    static QRgb MixColor(QRgb c1, QRgb c2, int blend);

private:
    struct Surface
    {
        QImage Image;
        quint64 Version = 0;
    };
    const QImage *SlideSurface(int index);
    QRect RenderSlide(const SlideInfo &slide, int col1, int col2);
    void RenderSlides();
    static QImage BlankPicture(int w, int h);

    QSize m_bufferSize;
    QRgb m_bufferColor = 0;
    int m_bufferReflectionMode = -1;
    QImage m_buffer;
    QList<int> m_columnRays;
    QImage m_blankSurface;
    QCache<qint64, Surface> m_surfaces;
};
