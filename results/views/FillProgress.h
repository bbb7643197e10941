#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>

// Progress of a view fill: shows the position on the build progress bar and
// lets the event loop run, both paced by time, so a fill of a million rows is
// not slowed down by tens of thousands of bar updates and event-loop passes.
// The first step shows at once; later ones are shown when the last pass is
// at least the interval old; Hide shows the last position stepped before it
// hides the bar, so the bar always ends on the exact count.
class FillProgress
{
public:
    // Shows, resets and sets the maximum of bar (which may be null).
    FillProgress(QProgressBar *bar, int maximum, int intervalMs = IntervalMs);

    // Notes position; sets the bar to it and runs pending events when the
    // last pass is intervalMs old (or this is the first one).
    void Step(int position);
    void Hide();

    // The least time between two bar updates and event-loop passes.
    static constexpr int IntervalMs = 100;

private:
    void Show();

    QPointer<QProgressBar> m_bar;
    QElapsedTimer m_sinceEvents;
    int m_intervalMs;
    int m_position = 0;
    bool m_ranEvents = false;
    bool m_pending = false;
};
