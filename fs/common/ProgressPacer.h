#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// Paces a walk's progress news: a walk files thousands of entries a second,
// and news of each one (totals line, entries text, a progress step) would
// be an event for the window to handle. Note each entry; send when Note says
// so (at most every IntervalMs), and once more at the end with Take, so the
// last news is exact. Used by the walk's own thread only.
class ProgressPacer
{
public:
    static constexpr qint64 IntervalMs = 100;

    // An entry was filed (step: it moves the progress bar one step). True
    // when the news is due now: the first one, then one an interval.
    bool Note(bool step)
    {
        if (step)
            ++m_steps;
        m_pending = true;
        return !m_clock.isValid() || m_clock.elapsed() >= IntervalMs;
    }
    // The news to send now: false when nothing happened since the last
    // send; else the steps since then, and the interval starts again.
    bool Take(ulong *steps)
    {
        if (!m_pending)
            return false;
        *steps = m_steps;
        m_steps = 0;
        m_pending = false;
        m_clock.start();
        return true;
    }
    void Reset()
    {
        m_clock.invalidate();
        m_steps = 0;
        m_pending = false;
    }

private:
    QElapsedTimer m_clock;
    ulong m_steps = 0;
    bool m_pending = false;
};
