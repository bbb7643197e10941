#pragma once

#include "results/views/CoverFlowAnimator.h"
#include "results/views/CoverFlowSlides.h"
#include "results/views/CoverFlowState.h"
#include "results/views/PictureFlowSoftwareRenderer.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QMouseEvent;

// The cover flow of the results window: a row of slides in perspective, the
// centre one facing the user, six turned away on each side, each with its
// reflection. The mouse and the arrow keys step through the slides and the
// row glides to the new centre. Each slide carries a 64-bit entry id and a
// name; a slide without a picture asks its picture source for one when the
// user comes within six slides of it, and the picture arrives later
// (SetSlidePicture). Pictures are asked for at twice the slide size, and
// only the latest KeptPictures of them are kept (those of slides far from the
// centre go first), so memory stays bounded however many slides there are.
class PictureFlow : public QWidget, public CoverFlowSlides
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QSize slideSize READ slideSize WRITE setSlideSize)
    Q_PROPERTY(int slideCount READ slideCount)
    Q_PROPERTY(int centerIndex READ centerIndex WRITE setCenterIndex)

public:
    // Where slide pictures come from: Request asks for the picture of an
    // entry decoded to fit bound (answered through SetSlidePicture, on the
    // GUI thread); Cancel drops the requests not yet answered.
    struct PictureSource
    {
        std::function<void(qint64 id, const QSize &bound)> Request;
        std::function<void()> Cancel;
    };

    static constexpr int KeptPictures = 120;

    explicit PictureFlow(QWidget *parent = nullptr);
    ~PictureFlow() override;

    void SetPictureSource(PictureSource source);

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    QSize slideSize() const;
    void setSlideSize(QSize size);

    int slideCount() const override;
    qint64 slideId(int index) const override;
    QString slideText(int index) const override;
    int centerIndex() const override;

    // The slide the row glides to (the centre when at rest).
    int TargetIndex() const;
    bool Animating() const { return m_animator.Running(); }
    const CoverFlowState &State() const { return m_state; }
    PictureFlowSoftwareRenderer &Renderer() { return m_renderer; }

signals:
    void centerIndexChanged(int index);
    // The id of the slide the user chose with a key or a click.
    void showSlide(qint64 id);

public slots:
    void KeyPressSlot(QKeyEvent *event);
    void addSlide(const QImage &image, qint64 id, const QString &name) override;
    void addSlide(const QPixmap &pixmap, qint64 id, const QString &name);
    void setSlide(int index, const QImage &image);
    void setSlide(int index, const QPixmap &pixmap);
    void setCenterIndex(int index) override;
    void clear() override;
    void ReorderSlides(const QList<qint64> &ids) override;
    void showPrevious();
    void showNext();
    void showSlide(int index) override;
    void render();
    void triggerRender();
    // A picture asked for has arrived (a null one leaves the blank slide).
    void SetSlidePicture(qint64 id, const QImage &image);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateAnimation();

private:
    void Fetch(int index);
    void FetchRange(int first, int last);
    // Asks for the pictures about a centre slide: Reach slides to its left,
    // one fewer to its right (the window every move asks for).
    void FetchAround(int index);
    void EmitChosenSlide();
    void ForgetFarPictures();

    CoverFlowState m_state;
    CoverFlowAnimator m_animator;
    PictureFlowSoftwareRenderer m_renderer;
    QTimer m_renderTimer;
    PictureSource m_source;
    QList<int> m_fetched; // slides holding a picture from the source, oldest first
    QHash<qint64, int> m_asked; // slide of each picture asked for and not yet answered
};
