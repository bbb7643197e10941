#include "results/views/PictureFlow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>

#include <vector>

namespace {
// Slides whose pictures are asked for with the first ones added, and around
// where the user goes.
constexpr int FirstSlides = 7;
constexpr int Reach = CoverFlowState::SideSlides;
} // namespace

PictureFlow::PictureFlow(QWidget *parent)
    : QWidget(parent)
    , m_animator(m_state)
{
    m_state.ResetSlides();
    m_state.ComputeGeometry();
    m_state.ResetSlides();
    m_renderer.State = &m_state;
    m_renderer.Widget = this;
    m_renderer.SetUpBuffer();
    connect(&m_animator.Timer(), &QTimer::timeout, this, &PictureFlow::updateAnimation);
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(0);
    connect(&m_renderTimer, &QTimer::timeout, this, &PictureFlow::render);
    setAttribute(Qt::WA_StaticContents, true);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

PictureFlow::~PictureFlow() = default;

void PictureFlow::SetPictureSource(PictureSource source)
{
    m_source = std::move(source);
}

QColor PictureFlow::backgroundColor() const
{
    return QColor::fromRgba(m_state.BackgroundColor);
}

void PictureFlow::setBackgroundColor(const QColor &color)
{
    m_state.BackgroundColor = color.rgba();
    triggerRender();
}

QSize PictureFlow::slideSize() const
{
    return QSize(m_state.SlideWidth, m_state.SlideHeight);
}

void PictureFlow::setSlideSize(QSize size)
{
    m_state.SlideWidth = qMax(1, size.width());
    m_state.SlideHeight = qMax(1, size.height());
    m_state.ComputeGeometry();
    m_state.ResetSlides();
    m_renderer.SetUpBuffer();
    triggerRender();
}

int PictureFlow::slideCount() const
{
    return m_state.SlideCount();
}

qint64 PictureFlow::slideId(int index) const
{
    return m_state.HasSlide(index) ? m_state.SlideIds.at(index) : 0;
}

QString PictureFlow::slideText(int index) const
{
    return m_state.HasSlide(index) ? m_state.SlideNames.at(index) : QString();
}

int PictureFlow::centerIndex() const
{
    return int(m_state.CentreIndex);
}

int PictureFlow::TargetIndex() const
{
    return m_animator.Running() ? m_animator.Target() : centerIndex();
}

void PictureFlow::Fetch(int index)
{
    if (!m_state.HasSlide(index) || m_state.SlideLoaded.at(index) || !m_source.Request)
        return;
    m_state.SlideLoaded[index] = true;
    m_asked.insert(m_state.SlideIds.at(index), index);
    m_source.Request(m_state.SlideIds.at(index), QSize(2 * m_state.SlideWidth, 2 * m_state.SlideHeight));
}

void PictureFlow::FetchRange(int first, int last)
{
    for (int i = qMax(first, 0); i <= last && i < slideCount(); ++i)
        Fetch(i);
}

void PictureFlow::FetchAround(int index)
{
    FetchRange(index - Reach, index + Reach - 1);
}

void PictureFlow::addSlide(const QImage &image, qint64 id, const QString &name)
{
    const int n = slideCount();
    m_state.AppendSlide(image, id, name);
    if (n < FirstSlides)
        Fetch(n);
    triggerRender();
}

void PictureFlow::addSlide(const QPixmap &pixmap, qint64 id, const QString &name)
{
    addSlide(pixmap.toImage(), id, name);
}

void PictureFlow::setSlide(int index, const QImage &image)
{
    if (!m_state.HasSlide(index))
        return;
    m_state.SetPicture(index, image);
    triggerRender();
}

void PictureFlow::setSlide(int index, const QPixmap &pixmap)
{
    setSlide(index, pixmap.toImage());
}

void PictureFlow::SetSlidePicture(qint64 id, const QImage &image)
{
    // The slide that asked for it; else the first slide of that id.
    int index = -1;
    if (const auto asked = m_asked.constFind(id); asked != m_asked.cend()) {
        index = *asked;
        m_asked.erase(asked);
    } else {
        index = int(m_state.SlideIds.indexOf(id));
    }
    if (index < 0)
        return;
    m_state.SetPicture(index, image);
    m_fetched.append(index);
    ForgetFarPictures();
    // Only slides near the centre are on screen.
    if (qAbs(index - m_state.CentreIndex) <= Reach + 1)
        triggerRender();
}

void PictureFlow::ForgetFarPictures()
{
    int turns = int(m_fetched.size());
    while (m_fetched.size() > KeptPictures && turns-- > 0) {
        const int index = m_fetched.takeFirst();
        if (qAbs(index - m_state.CentreIndex) <= Reach + 1 || qAbs(index - TargetIndex()) <= Reach + 1) {
            m_fetched.append(index); // on screen: keep it
            continue;
        }
        m_state.ForgetPicture(index);
    }
}

void PictureFlow::showSlide(int index)
{
    index = qMax(index, 0);
    index = qMin(index, slideCount() - 1);
    // A slide far off is shown at once: a glide past hundreds of slides
    // would show empty slides all the way.
    if (qAbs(index - TargetIndex()) > 2 * Reach) {
        setCenterIndex(index);
        return;
    }
    FetchAround(index);
    // Compared with where the row goes, not where it is: a slide picked at
    // the centre while the row glides away brings it back.
    if (index != TargetIndex())
        m_animator.Start(index);
}

void PictureFlow::showNext()
{
    const int c = centerIndex();
    const int d = m_animator.Running() ? m_animator.Direction() : 0;
    Fetch(c + Reach);
    Fetch(c + Reach + 1);
    if (d < 0)
        m_animator.Start(c);
    else if (d == 0 && c < slideCount() - 1)
        m_animator.Start(c + 1);
    else if (d > 0)
        m_animator.SetTarget(qMin(c + 2, slideCount() - 1));
}

void PictureFlow::showPrevious()
{
    const int c = centerIndex();
    const int d = m_animator.Running() ? m_animator.Direction() : 0;
    Fetch(c - Reach);
    Fetch(c - Reach - 1);
    if (d > 0)
        m_animator.Start(c);
    else if (d == 0 && c > 0)
        m_animator.Start(c - 1);
    else if (d < 0)
        m_animator.SetTarget(qMax(c - 2, 0));
}

void PictureFlow::setCenterIndex(int index)
{
    index = qMin(index, slideCount() - 1);
    index = qMax(index, 0);
    m_state.CentreIndex = index;
    m_state.ResetSlides();
    m_animator.Stop(index);
    FetchAround(index);
    triggerRender();
}

void PictureFlow::clear()
{
    if (m_source.Cancel)
        m_source.Cancel();
    m_state.Clear();
    m_fetched.clear();
    m_asked.clear();
    m_state.ResetSlides();
    triggerRender();
}

void PictureFlow::ReorderSlides(const QList<qint64> &ids)
{
    const size_t count = size_t(m_state.SlideIds.size());
    // Where each id's slides stand now, in order (an id may come twice).
    QHash<qint64, QList<int>> at;
    for (size_t i = 0; i < count; ++i)
        at[m_state.SlideIds.at(qsizetype(i))].append(int(i));
    QList<int> from;
    std::vector<bool> taken(count, false);
    for (qint64 id : ids) {
        auto it = at.find(id);
        if (it == at.end() || it->isEmpty())
            continue;
        const int old = it->takeFirst();
        from.append(old);
        taken[size_t(old)] = true;
    }
    for (size_t i = 0; i < count; ++i)
        if (!taken[i])
            from.append(int(i));
    std::vector<int> to(count, 0);
    for (size_t i = 0; i < count; ++i)
        to[size_t(from.at(qsizetype(i)))] = int(i);
    m_state.Reorder(from);
    // Pictures fetched or asked for go with their slides.
    const auto moved = [&to](int index) { return index >= 0 && size_t(index) < to.size() ? to[size_t(index)] : index; };
    for (int &index : m_fetched)
        index = moved(index);
    for (int &index : m_asked)
        index = moved(index);
    // The slide the row rests at, or glides to, is at the centre at once.
    const int centre = TargetIndex();
    if (m_state.HasSlide(centre))
        setCenterIndex(moved(centre));
    triggerRender();
}

void PictureFlow::triggerRender()
{
    // One render for a burst of changes (a fill adds a slide at a time).
    if (!m_renderTimer.isActive())
        m_renderTimer.start();
}

void PictureFlow::render()
{
    m_renderer.NeedsRedraw = true;
    update();
}

void PictureFlow::updateAnimation()
{
    const qint64 old = m_state.CentreIndex;
    m_animator.Step();
    triggerRender();
    if (m_state.CentreIndex != old) {
        // The slides that come near the centre on the way ask for pictures.
        FetchAround(int(m_state.CentreIndex));
        emit centerIndexChanged(int(m_state.CentreIndex));
    }
}

void PictureFlow::EmitChosenSlide()
{
    // The slide the row now glides to is the one the user chose.
    emit showSlide(slideId(TargetIndex()));
}

void PictureFlow::mousePressEvent(QMouseEvent *event)
{
    if (event->position().x() > width() / 2)
        showNext();
    else
        showPrevious();
    EmitChosenSlide();
}

void PictureFlow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool back = key == Qt::Key_Left || key == Qt::Key_Down;
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Up;
    if (!back && !forward) {
        event->ignore();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier)
        showSlide(int(m_state.CentreIndex) + (back ? -10 : 10));
    else if (back)
        showPrevious();
    else
        showNext();
    EmitChosenSlide();
    event->accept();
}

void PictureFlow::KeyPressSlot(QKeyEvent *event)
{
    keyPressEvent(event);
}

void PictureFlow::paintEvent(QPaintEvent *)
{
    m_renderer.PaintView();
}

void PictureFlow::resizeEvent(QResizeEvent *event)
{
    triggerRender();
    QWidget::resizeEvent(event);
}
