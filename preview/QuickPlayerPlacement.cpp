#include "preview/QuickPlayerPlacement.h"

#include <QList>

#include <limits>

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

qint64 Area(const QRect &r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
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

QPoint QuickPlayerPlacement::Place(const QSize &frame, const QRect &available) const
{
    const QRect &w = Window;
    const QRect &c = Coverable;
    const QList<QRect> beside = {
        QRect(QPoint(w.right() + 1 + kPlayerGap, c.top()), frame),                  // right
        QRect(QPoint(w.left() - kPlayerGap - frame.width(), c.top()), frame),       // left
        QRect(QPoint(c.left(), w.bottom() + 1 + kPlayerGap), frame),                // below
        QRect(QPoint(c.left(), w.top() - kPlayerGap - frame.height()), frame),      // above
        QRect(QPoint(c.right() + 1 - frame.width(), c.top()), frame),               // over
    };
    // First what covers only the finds' side, the least of it; then, for a
    // player too tall for that side, what leaves the tool bar and the
    // heading (the strip above that side) in sight, covering the least.
    const QRect topStrip(w.topLeft(), QPoint(w.right(), c.top() - 1));
    std::optional<QRect> best;
    std::optional<QRect> clearOfTop;
    qint64 bestCovered = std::numeric_limits<qint64>::max();
    qint64 clearCovered = bestCovered;
    for (const QRect &candidate : beside) {
        const QRect kept = KeptInside(candidate, available);
        const QRect covered = kept.intersected(w);
        if (covered.isEmpty() || c.contains(covered)) {
            if (Area(covered) < bestCovered) {
                best = kept;
                bestCovered = Area(covered);
            }
        } else if (!kept.intersects(topStrip) && Area(covered) < clearCovered) {
            clearOfTop = kept;
            clearCovered = Area(covered);
        }
    }
    if (!best)
        best = clearOfTop;
    // Larger than what may be covered: over it, from its top, on the screen.
    return best ? best->topLeft() : KeptInside(beside.last(), available).topLeft();
}
