/*
 * Follows the application's focus and draws a ring around widgets that would not show it
 * themselves. A focus change picks the target and, if needed, makes a new ring beside it. From
 * then on an event filter on the target keeps the ring's place and visibility in step. The ring is
 * a sibling of its target, which lets it extend past the target's edges and share its coordinates.
 */
#include "widgets/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariant>

namespace {

// The ring is a child of the target's parent and dies with it; QPointer then turns null instead of
// dangling.
QPointer<FocusRing> g_ring;
bool g_ringInstalled = false;

} // namespace

FocusRing::FocusRing(QWidget *parent)
    : QWidget(parent)
{
    // The ring covers its target, so clicks must pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusRing::Install(QApplication &app)
{
    if (g_ringInstalled)
        return;
    g_ringInstalled = true;
    QObject::connect(&app, &QApplication::focusChanged, &app, [](QWidget *, QWidget *now) {
        QWidget *target = Wants(now) ? now : nullptr;
        if (!target) {
            if (g_ring)
                g_ring->Follow(nullptr);
            return;
        }
        // A ring under another parent would be placed in the wrong coordinates, so it is replaced.
        // Deleting a null ring is harmless.
        if (!g_ring || g_ring->parentWidget() != target->parentWidget()) {
            delete g_ring;
            g_ring = new FocusRing(target->parentWidget());
        }
        g_ring->Follow(target);
    });
}

bool FocusRing::Wants(const QWidget *widget)
{
    // A top-level widget has no parent to hold a sibling ring.
    if (!widget || widget->isWindow() || !widget->parentWidget())
        return false;
    if (widget->property("FocusRing").toBool())
        return true;
    // A button drawn from pictures by its own style sheet draws no focus.
    const auto *button = qobject_cast<const QPushButton *>(widget);
    return button && button->styleSheet().contains(QLatin1String("border-image"));
}

FocusRing *FocusRing::Current()
{
    return g_ring;
}

void FocusRing::Follow(QWidget *widget)
{
    // The filter leaves the old target first, or that widget's moves would still reach this ring.
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = widget;
    if (!m_target) {
        hide();
        return;
    }
    m_target->installEventFilter(this);
    Place();
}

void FocusRing::Place()
{
    if (!m_target || !m_target->isVisible()) {
        hide();
        return;
    }
    // With Margin 3, a target at (10, 10) sized 100 x 30 gets a ring at (7, 7) sized 106 x 36.
    setGeometry(m_target->geometry().adjusted(-Margin, -Margin, Margin, Margin));
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        // Raising the target could cover the ring, so Place() lifts the ring again. That lift is
        // reported to the ring, not the target, so it does not loop.
        case QEvent::ZOrderChange:
            Place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ring(0x3D, 0x8E, 0xE0);
    ring.setAlpha(200);
    p.setPen(QPen(ring, 2.5));
    p.setBrush(Qt::NoBrush);
    // The inset of 1.5 exceeds half the pen's width (1.25), which keeps the stroke from being
    // clipped at the ring's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
}
