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
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <utility>

// An application that times every event it delivers on the GUI thread.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Workers send events too (a picture plugin loaded on one moves to
        // the GUI thread): only the GUI thread's own deliveries count.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_depth > 0 || !receiver)
            return Deliver(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuStart = ThreadCpuNs();
        const int type = int(event->type());
        const char *name = receiver->metaObject()->className();
        const bool result = Deliver(receiver, event);
        const qint64 spent = clock.nsecsElapsed();
        const qint64 cpu = ThreadCpuNs() - cpuStart;
        m_workNs += spent;
        m_workCpuNs += cpu;
        if (spent > m_slowestNs) {
            m_slowestNs = spent;
            m_slowestCpuNs = cpu;
            m_slowestType = type;
            m_slowestReceiver = name;
        }
        return result;
    }

    // "12.3 ms, 2.1 ms CPU (event 43 to QListWidget)"; empty before any event.
    QString SlowestEvent() const
    {
        if (m_slowestNs == 0)
            return QString();
        return QStringLiteral("%1 ms, %2 ms CPU (event %3 to %4)")
            .arg(m_slowestNs / 1e6, 0, 'f', 1)
            .arg(m_slowestCpuNs / 1e6, 0, 'f', 1)
            .arg(m_slowestType)
            .arg(QLatin1String(m_slowestReceiver));
    }
    void ResetSlowest() { m_slowestNs = 0; }
    // Time spent delivering events since the last call: wall clock, and the
    // GUI thread's processor time (what is left of the wall clock is time
    // the system gave to other threads, or waits).
    qint64 TakeWorkNs() { return std::exchange(m_workNs, 0); }
    qint64 TakeWorkCpuNs() { return std::exchange(m_workCpuNs, 0); }

    static qint64 ThreadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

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
    qint64 m_slowestCpuNs = 0;
    qint64 m_workNs = 0;
    qint64 m_workCpuNs = 0;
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
            const qint64 workCpu = m_app.TakeWorkCpuNs() / 1000000;
            m_gaps.append(gap);
            m_longestWork = qMax(m_longestWork, work);
            m_longestWorkCpu = qMax(m_longestWorkCpu, workCpu);
            if (gap >= m_longestGap) {
                m_longestGap = gap;
                m_workInLongestGap = work;
            }
        });
    }

    void Start()
    {
        m_gaps.clear();
        m_longestGap = m_workInLongestGap = m_longestWork = m_longestWorkCpu = 0;
        m_app.TakeWorkNs();
        m_app.TakeWorkCpuNs();
        m_sinceLast.start();
        m_tick.start();
    }
    void Stop() { m_tick.stop(); }

    qint64 LongestGapMs() const { return m_longestGap; }
    // The GUI thread's own work in the longest gap, and the most it did
    // between any two turns (wall clock, and its processor time).
    qint64 WorkInLongestGapMs() const { return m_workInLongestGap; }
    qint64 LongestWorkMs() const { return m_longestWork; }
    qint64 LongestWorkCpuMs() const { return m_longestWorkCpu; }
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

    // "longest event-loop gap G ms (W ms of it GUI work), most GUI work between two turns B ms (C ms CPU),
    // median gap M ms, slowest event ..., peak memory P MB"
    QString Summary() const
    {
        return QStringLiteral("longest event-loop gap %1 ms (%2 ms of it GUI work), most GUI work between two turns "
                              "%3 ms (%4 ms CPU), median gap %5 ms, slowest event %6, peak memory %7 MB")
            .arg(LongestGapMs())
            .arg(WorkInLongestGapMs())
            .arg(LongestWorkMs())
            .arg(LongestWorkCpuMs())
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
    qint64 m_longestWorkCpu = 0;
};
