/*
 * Draws slides into an off-screen buffer and copies that buffer to the widget. PaintView calls
 * RenderFrame, which takes over a changed size, colour or reflection mode and then has
 * RenderSlides draw the centre slide first and the side slides in the columns left over.
 * RenderSlide reads its pixels from SlideSurface, which has MakeSurface build surfaces on demand
 * and keeps them between frames. Ray slopes and slide positions are integers in 1/1024 units, so a
 * shift by 10 goes back to pixels.
 */
#include "results/views/PictureFlowSoftwareRenderer.h"

#include "results/views/CoverFlowMath.h"
#include "results/views/CoverFlowState.h"

#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace {

using M = CoverFlowMath;

// One pass of the running average over the three colour bytes along a line
// of pixels (step: distance between neighbours, in pixels).
void SmoothLine(QRgb *first, int count, int step)
{
    if (count < 2)
        return;
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = channel * 8;
        // v holds the average in sixteenths to keep fractions and moves halfway to each new byte:
        // after a 0, two bytes of 255 give 2040 and 3060, stored as 127 and 191. The first pixel
        // seeds it and stays as it was.
        int v = int((first[0] >> shift) & 0xff) * 16;
        QRgb *p = first;
        for (int i = 1; i < count; ++i) {
            p += step;
            const int byte = int((*p >> shift) & 0xff);
            v += (16 * byte - v) >> 1;
            *p = (*p & ~(QRgb(0xff) << shift)) | (QRgb(v / 16) << shift);
        }
    }
}

// Blurs the rectangle of columns x1..x2 and rows y1..y2 of the surface:
// twice down, right, up and left.
void BlurRect(QImage &surface, int x1, int x2, int y1, int y2)
{
    auto *bits = reinterpret_cast<QRgb *>(surface.bits());
    const int stride = int(surface.bytesPerLine() / 4);
    const int rows = y2 - y1 + 1, cols = x2 - x1 + 1;
    for (int loop = 0; loop < 2; ++loop) {
        for (int x = x1; x <= x2; ++x)
            SmoothLine(bits + y1 * stride + x, rows, stride);
        for (int y = y1; y <= y2; ++y)
            SmoothLine(bits + y * stride + x1, cols, 1);
        // The passes back even out the one-sided smear of the passes forth; a negative step starts
        // from the far end.
        for (int x = x1; x <= x2; ++x)
            SmoothLine(bits + y2 * stride + x, rows, -stride);
        for (int y = y1; y <= y2; ++y)
            SmoothLine(bits + y * stride + x2, cols, -1);
    }
}

} // namespace

PictureFlowSoftwareRenderer::PictureFlowSoftwareRenderer()
{
    m_surfaces.setMaxCost(CacheSize);
}

QRgb PictureFlowSoftwareRenderer::MixColor(QRgb c1, QRgb c2, int blend)
{
    // A blend of 256 gives c1 and 0 gives c2. The two terms round down separately, so 255 mixed
    // with 255 at 128 gives 127 + 127 = 254.
    const int r = qRed(c1) * blend / 256 + qRed(c2) * (256 - blend) / 256;
    const int g = qGreen(c1) * blend / 256 + qGreen(c2) * (256 - blend) / 256;
    const int b = qBlue(c1) * blend / 256 + qBlue(c2) * (256 - blend) / 256;
    return qRgb(r, g, b);
}

QImage PictureFlowSoftwareRenderer::MakeSurface(const QImage &picture, int w, int h, QRgb background,
                                                int reflectionMode)
{
    if (w <= 0 || h <= 0)
        return QImage();
    const QImage scaled = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    // Row x holds picture column x. With h = 90, pixels 0 to 29 are background, 30 to 119 the
    // picture and 120 to 179 its reflection.
    QImage surface(2 * h, w, QImage::Format_RGB32);
    surface.fill(background);
    const int o = h / 3;
    const auto place = [&] {
        for (int y = 0; y < h; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(scaled.constScanLine(y));
            for (int x = 0; x < w; ++x)
                reinterpret_cast<QRgb *>(surface.scanLine(x))[o + y] = line[x];
        }
    };
    place();
    if (reflectionMode != 0) {
        const int r = 2 * h - h - o;
        for (int y = 0; y < r; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(scaled.constScanLine(h - y - 1));
            // The reflection starts at half strength and fades: with r = 60, blend is 128 at y =
            // 0, 64 at y = 30 and 2 at y = 59.
            const int blend = 128 * (r - y) / r;
            for (int x = 0; x < w; ++x)
                reinterpret_cast<QRgb *>(surface.scanLine(x))[h + o + y] = MixColor(line[x], background, blend);
        }
    }
    if (reflectionMode == 2) {
        // The blur starts at pixel h, still inside the picture, which ends at h + o - 1. Picture
        // colours run into the reflection, and the picture has to be placed again.
        BlurRect(surface, h, 2 * h - 1, 0, w - 1);
        place(); // only the reflection stays blurred
    }
    return surface;
}

QImage PictureFlowSoftwareRenderer::BlankPicture(int w, int h)
{
    QImage blank(qMax(w, 1), qMax(h, 1), QImage::Format_RGB32);
    QPainter painter(&blank);
    QLinearGradient gradient(QPointF(w * 4 / 10, 0), QPointF(w * 6 / 10, h));
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, Qt::black);
    painter.fillRect(blank.rect(), gradient);
    painter.setPen(QPen(QColor(64, 64, 64), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(2, 2, w - 3, h - 3);
    return blank;
}

// The pointer belongs to the cache or to m_blankSurface. Use it before the next call, which may
// evict or replace that surface.
const QImage *PictureFlowSoftwareRenderer::SlideSurface(int index)
{
    if (!State || !State->HasSlide(index))
        return nullptr;
    const QImage picture = State->Picture(index);
    const qint64 id = State->SlideIds.at(index);
    if (picture.isNull()) {
        if (m_blankSurface.isNull())
            m_blankSurface = MakeSurface(BlankPicture(State->SlideWidth, State->SlideHeight), State->SlideWidth,
                                         State->SlideHeight, m_bufferColor, State->ReflectionMode);
        return &m_blankSurface;
    }
    const quint64 version = State->PictureVersion(index);
    if (Surface *cached = m_surfaces.object(id); cached && cached->Version == version)
        return &cached->Image;
    auto *made = new Surface{MakeSurface(picture, State->SlideWidth, State->SlideHeight, m_bufferColor,
                                         State->ReflectionMode),
                             version};
    // A cost of 1 makes the cache limit a count of surfaces. insert() takes ownership, replaces an
    // older version under the same id, and deletes the new surface itself when it refuses it.
    if (!m_surfaces.insert(id, made, 1))
        return nullptr;
    return &made->Image;
}

void PictureFlowSoftwareRenderer::SetUpBuffer()
{
    if (!Widget)
        return;
    m_surfaces.clear();
    m_blankSurface = QImage();
    m_bufferSize = Widget->size();
    const int ww = qMax(1, m_bufferSize.width()), wh = qMax(1, m_bufferSize.height());
    m_buffer = QImage(ww, wh, QImage::Format_RGB32);
    m_buffer.fill(m_bufferColor);
    const int w = (ww + 1) / 2, h = (wh + 1) / 2;
    m_columnRays.fill(0, 2 * w);
    for (int i = 0; i < w; ++i) {
        // Slope of the ray through the middle of the i-th column from the centre: for a height of
        // 200 it is 2 at i = 0 and 514, about one half, at i = 100.
        const int g = (512 + 1024 * i) / (2 * h);
        m_columnRays[w - 1 - i] = -g;
        m_columnRays[w + i] = g;
    }
    NeedsRedraw = true;
}

void PictureFlowSoftwareRenderer::RenderFrame()
{
    if (!Widget || !State)
        return;
    if (Widget->size() != m_bufferSize)
        SetUpBuffer();
    // Surfaces have the background mixed into them, so a new colour drops the cached ones.
    // m_bufferColor must be current before RenderSlides builds more.
    if (State->BackgroundColor != m_bufferColor) {
        m_bufferColor = State->BackgroundColor;
        m_surfaces.clear();
    }
    if (State->ReflectionMode != m_bufferReflectionMode) {
        m_bufferReflectionMode = State->ReflectionMode;
        m_surfaces.clear();
    }
    if (NeedsRedraw) {
        m_buffer.fill(State->BackgroundColor);
        RenderSlides();
        NeedsRedraw = false;
    }
}

void PictureFlowSoftwareRenderer::PaintView()
{
    if (!Widget)
        return;
    RenderFrame();
    QPainter painter(Widget);
    painter.drawImage(QPoint(0, 0), m_buffer);
}

void PictureFlowSoftwareRenderer::RenderSlides()
{
    const QRect centre = RenderSlide(State->CentreSlide, -1, -1);
    int c1 = centre.isEmpty() ? m_buffer.width() / 2 : centre.left();
    int c2 = centre.isEmpty() ? m_buffer.width() / 2 : centre.right();
    for (const SlideInfo &slide : State->LeftSlides) {
        // Without this stop c1 - 1 would be -1, which RenderSlide takes as no right limit, and the
        // slide would cover those already drawn.
        if (c1 <= 0)
            break;
        const QRect drawn = RenderSlide(slide, 0, c1 - 1);
        if (!drawn.isEmpty())
            c1 = drawn.left();
    }
    for (const SlideInfo &slide : State->RightSlides) {
        if (c2 >= m_buffer.width() - 1)
            break;
        const QRect drawn = RenderSlide(slide, c2 + 1, m_buffer.width());
        if (!drawn.isEmpty())
            c2 = drawn.right();
    }
}

QRect PictureFlowSoftwareRenderer::RenderSlide(const SlideInfo &slide, int col1, int col2)
{
    if (slide.Blend <= 0)
        return QRect();
    const QImage *surface = SlideSurface(slide.Index);
    if (!surface || surface->isNull())
        return QRect();
    const int sw = surface->height(), sh = surface->width();
    const int H = m_buffer.height(), W = m_buffer.width();
    if (col1 > col2)
        qSwap(col1, col2);
    col1 = qMax(col1, 0);
    if (col2 < 0)
        col2 = W - 1;
    col1 = qMin(col1, W - 1);
    col2 = qMin(col2, W - 1);

    const qint64 distance = H;
    const qint64 sdx = M::fsin(slide.Angle + 256);
    const qint64 sdy = M::fsin(slide.Angle);
    const qint64 xs = slide.X - qint64(State->SlideWidth) * sdx / 2;
    const qint64 ys = slide.Y - qint64(State->SlideWidth) * sdy / 2;
    const qint64 dist = distance * 1024;
    // Screen column where the slide's left edge lands, counted from the middle of the view (W *
    // 512 is W / 2 in 1/1024 units). Columns before it need no ray.
    const int xi = int(qMax<qint64>(0, (qint64(W) * 512 + M::FixedDiv(xs * H, dist + ys)) >> 10));
    if (xi >= W)
        return QRect();

    QRect rect;
    bool first = true;
    auto *frame = reinterpret_cast<QRgb *>(m_buffer.bits());
    const int stride = int(m_buffer.bytesPerLine() / 4);
    for (int x = qMax(xi, col1); x <= col2; ++x) {
        const qint64 ray = m_columnRays.at(x);
        qint64 hity = 0;
        // A slide facing the viewer has one depth throughout, so hity stays 0; the test also keeps
        // sdy from being a zero divisor.
        if (sdy != 0) {
            const qint64 fk = ray - M::FixedDiv(sdx, sdy);
            hity = -M::FixedDiv(ray * distance - slide.X + slide.Y * sdx / sdy, fk);
        }
        const qint64 d = distance * 1024 + hity;
        if (d < 0)
            continue;
        const qint64 hitx = M::FixedMul(d, ray);
        const qint64 column = sw / 2 + (M::FixedDiv(hitx - slide.X, sdx) >> 10);
        if (column >= sw)
            break;
        if (column < 0)
            continue;
        // The range of columns drawn tells RenderSlides where the next slide may begin.
        if (first) {
            rect = QRect(x, 0, 1, H);
            first = false;
        } else {
            rect.setRight(x);
        }
        const auto *row = reinterpret_cast<const QRgb *>(surface->constScanLine(int(column)));
        // Surface step per screen pixel, growing with depth: with H = 300, d = 307200 gives 1024,
        // one to one, and twice that depth gives 2048, half size. At least 1, so the walk below
        // moves on.
        const qint64 dy = qMax<qint64>(1, d / H);
        const qint64 centre = sh / 2;
        qint64 p1 = centre * 1024 - dy / 2;
        qint64 p2 = centre * 1024 + dy / 2;
        // Goes up and down from the middle row together, and both stop when either leaves the view
        // or the surface.
        for (int y1 = H / 2, y2 = H / 2 + 1; y1 >= 0 && y2 < H && p1 >= 0 && (p2 >> 10) < sh; --y1, ++y2) {
            QRgb c1 = row[p1 >> 10], c2 = row[p2 >> 10];
            if (slide.Blend < 256) {
                c1 = MixColor(c1, m_bufferColor, slide.Blend);
                c2 = MixColor(c2, m_bufferColor, slide.Blend);
            }
            frame[y1 * stride + x] = c1;
            frame[y2 * stride + x] = c2;
            p1 -= dy;
            p2 += dy;
        }
    }
    return rect;
}
