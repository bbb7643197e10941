#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>

// Progress of a view fill: shows the position on the build progress bar at
// the steps the caller names and lets the event loop run there, but at most
// every 100 ms, so a fill of a hundred thousand rows is not slowed down by
// thousands of event-loop passes.
class FillProgress
{
public:
    // Shows, resets and sets the maximum of bar (which may be null).
    FillProgress(QProgressBar *bar, int maximum);

    // Sets the bar to position; runs pending events when the last pass is
    // 100 ms old (or this is the first one).
    void Step(int position);
    void Hide();

    // The least time between two event-loop passes.
    static constexpr int IntervalMs = 100;

private:
    QPointer<QProgressBar> m_bar;
    QElapsedTimer m_sinceEvents;
    bool m_ranEvents = false;
};
