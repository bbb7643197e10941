#pragma once

// What the GUI benchmarks measure of the GUI thread while they run: the gaps
// between two turns of its event loop (a 1 ms timer counts them), how much
// of the longest gap the thread spent delivering events (its own work; the
// rest is time the system gave to other threads and processes), the slowest
// single event (type and receiver, to tell where a stall comes from) and the
// peak memory of the process.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <sys/resource.h>
#include <utility>

// An application that times every event it delivers on the GUI thread.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !receiver)
            return Deliver(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const int type = int(event->type());
        const char *name = receiver->metaObject()->className();
        const bool result = Deliver(receiver, event);
        const qint64 spent = clock.nsecsElapsed();
        m_workNs += spent;
        if (spent > m_slowestNs) {
            m_slowestNs = spent;
            m_slowestType = type;
            m_slowestReceiver = name;
        }
        return result;
    }

    // "12.3 ms (event 43 to QListWidget)"; empty before any event.
    QString SlowestEvent() const
    {
        if (m_slowestNs == 0)
            return QString();
        return QStringLiteral("%1 ms (event %2 to %3)")
            .arg(m_slowestNs / 1e6, 0, 'f', 1)
            .arg(m_slowestType)
            .arg(QLatin1String(m_slowestReceiver));
    }
    void ResetSlowest() { m_slowestNs = 0; }
    // Time spent delivering events since the last call.
    qint64 TakeWorkNs() { return std::exchange(m_workNs, 0); }

private:
    bool Deliver(QObject *receiver, QEvent *event)
    {
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        return result;
    }

    int m_depth = 0;
    qint64 m_slowestNs = 0;
    qint64 m_workNs = 0;
    int m_slowestType = 0;
    const char *m_slowestReceiver = "";
};

class GuiStallProbe
{
public:
    explicit GuiStallProbe(TimedApplication &app) : m_app(app)
    {
        m_tick.setInterval(1);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 gap = m_sinceLast.restart();
            const qint64 work = m_app.TakeWorkNs() / 1000000;
            m_gaps.append(gap);
            m_longestWork = qMax(m_longestWork, work);
            if (gap >= m_longestGap) {
                m_longestGap = gap;
                m_workInLongestGap = work;
            }
        });
    }

    void Start()
    {
        m_gaps.clear();
        m_longestGap = m_workInLongestGap = m_longestWork = 0;
        m_app.TakeWorkNs();
        m_sinceLast.start();
        m_tick.start();
    }
    void Stop() { m_tick.stop(); }

    qint64 LongestGapMs() const { return m_longestGap; }
    // The GUI thread's own work in the longest gap, and the most it did
    // between any two turns.
    qint64 WorkInLongestGapMs() const { return m_workInLongestGap; }
    qint64 LongestWorkMs() const { return m_longestWork; }
    qint64 MedianGapMs() const
    {
        if (m_gaps.isEmpty())
            return 0;
        QList<qint64> sorted = m_gaps;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        return sorted.at(sorted.size() / 2);
    }

    // The largest resident size the process reached, in MiB.
    static long PeakMegabytes()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss / 1024;
    }

    // "longest event-loop gap G ms (W ms of it GUI work), most GUI work between two turns B ms, median gap
    // M ms, slowest event ..., peak memory P MB"
    QString Summary() const
    {
        return QStringLiteral("longest event-loop gap %1 ms (%2 ms of it GUI work), most GUI work between two turns "
                              "%3 ms, median gap %4 ms, slowest event %5, peak memory %6 MB")
            .arg(LongestGapMs())
            .arg(WorkInLongestGapMs())
            .arg(LongestWorkMs())
            .arg(MedianGapMs())
            .arg(m_app.SlowestEvent())
            .arg(PeakMegabytes());
    }

private:
    TimedApplication &m_app;
    QTimer m_tick;
    QElapsedTimer m_sinceLast;
    QList<qint64> m_gaps;
    qint64 m_longestGap = 0;
    qint64 m_workInLongestGap = 0;
    qint64 m_longestWork = 0;
};
