#include "preview/QuickPlayerPlacement.h"

namespace {

const QString kBeside = QStringLiteral("--beside=");
const QString kOver = QStringLiteral("--over=");
// Between the player and the window it stands beside.
constexpr int kPlayerGap = 8;

QString RectText(const QRect &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

std::optional<QRect> RectOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Sizes far past any screen are refused, so no sum below overflows.
    constexpr int kLimit = 1 << 20;
    for (const int n : v)
        if (n < -kLimit || n > kLimit)
            return std::nullopt;
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

// r moved the least way that puts it inside area; one larger than area keeps
// its top left corner in it.
QRect KeptInside(QRect r, const QRect &area)
{
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

} // namespace

QStringList QuickPlayerPlacement::Arguments() const
{
    if (!IsValid())
        return {};
    return {kBeside + RectText(Window), kOver + RectText(Coverable)};
}

std::optional<QuickPlayerPlacement> QuickPlayerPlacement::FromArguments(const QStringList &arguments)
{
    std::optional<QRect> window;
    std::optional<QRect> coverable;
    for (const QString &a : arguments) {
        if (a.startsWith(kBeside))
            window = RectOf(a.mid(kBeside.size()));
        else if (a.startsWith(kOver))
            coverable = RectOf(a.mid(kOver.size()));
    }
    if (!window || !coverable)
        return std::nullopt;
    return QuickPlayerPlacement{*window, *coverable};
}

std::optional<QRect> QuickPlayerPlacement::Beside(const QSize &frame, const QRect &available) const
{
    const QRect &w = Window;
    const QRect &c = Coverable;
    const QRect candidates[] = {
        QRect(QPoint(w.right() + 1 + kPlayerGap, c.top()), frame),             // right
        QRect(QPoint(w.left() - kPlayerGap - frame.width(), c.top()), frame),  // left
        QRect(QPoint(c.left(), w.bottom() + 1 + kPlayerGap), frame),           // below
        QRect(QPoint(c.left(), w.top() - kPlayerGap - frame.height()), frame), // above
    };
    for (const QRect &candidate : candidates) {
        const QRect kept = KeptInside(candidate, available);
        if (available.contains(kept) && !kept.intersects(w))
            return kept;
    }
    return std::nullopt;
}

std::optional<QRect> QuickPlayerPlacement::OverTheFinds(const QSize &frame, const QRect &available) const
{
    // The finds' side and, where it reaches the window's right edge, the
    // screen to the right of it at the same height: the player covers
    // nothing else of the window there.
    const QRect c = Coverable.intersected(Window);
    const int right = c.right() >= Window.right() ? qMax(c.right(), available.right()) : c.right();
    const QRect room = QRect(c.topLeft(), QPoint(right, c.bottom())).intersected(available);
    if (room.isEmpty())
        return std::nullopt;
    const QSize size = frame.boundedTo(room.size());
    // At the room's right end: beyond the window where the screen goes on.
    return QRect(QPoint(room.right() + 1 - size.width(), room.top()), size);
}

QRect QuickPlayerPlacement::Place(const QSize &frame, const QRect &available) const
{
    if (const std::optional<QRect> beside = Beside(frame, available))
        return *beside;
    if (const std::optional<QRect> over = OverTheFinds(frame, available))
        return *over;
    // Nothing of the finds' side is on the screen: the screen's top right.
    return KeptInside(QRect(QPoint(available.right() + 1 - frame.width(), available.top()), frame), available);
}
