#include "device/SourceJudge.h"

#include "device/ProbeRound.h"
#include "device/SourceAccess.h"

#include <QMutexLocker>

SourceJudge::SourceJudge(const SourceAccess &access) : m_access(access), m_watch(*access.watch) {}

bool SourceJudge::Lost() const
{
    return m_watch.LostNow();
}

bool SourceJudge::LostAfterJudgement() const
{
    if (m_watch.judging.load(std::memory_order_acquire)) {
        QMutexLocker wait(&m_watch.judgeMutex); // the judge's own reads go on (recursive)
    }
    return Lost();
}

bool SourceJudge::Judge(quint64 failedAt) const
{
    SourceWatch &w = m_watch;
    if (!w.judgeMutex.tryLock()) {
        // Another reader of the source judges it now: its word holds.
        QMutexLocker wait(&w.judgeMutex);
        return !Lost();
    }
    const bool outermost = !w.judging.exchange(true, std::memory_order_acq_rel);
    const bool answers = JudgeNow(failedAt);
    if (outermost)
        w.judging.store(false, std::memory_order_release);
    w.judgeMutex.unlock();
    return answers;
}

bool SourceJudge::JudgeNow(quint64 failedAt) const
{
    m_access.EnterWork();
    SourceWatch &w = m_watch;
    w.unreadSinceProbe.store(0, std::memory_order_relaxed);
    w.failedReadsSinceProbe.store(0, std::memory_order_relaxed);
    w.failedUnitsInRow.store(0, std::memory_order_relaxed);
    if (Lost())
        return false; // judged already: not asked again in this piece of work
    if (!m_access.probe)
        return true;
    if (w.good.Any())
        w.CheckMedium(m_access.gate.get(), m_access.path); // the places that read well may be another medium's
    ProbeRound round(m_access);
    bool answers = round.AskWhereReadWell();
    // Fewer than two places that read well asked inside the source: a bad
    // sector beside the one place must not pass for a lost source.
    if (!answers && round.KnownGoodAsked() < 2)
        answers = round.AskSpread(failedAt);
    if (!answers)
        w.MarkLost();
    return answers;
}

void SourceJudge::NoteFailedRead(quint64 offset) const
{
    m_watch.lastFailed.store(offset, std::memory_order_relaxed);
}

void SourceJudge::CountFailedRead(quint64 unreadBytes) const
{
    m_watch.unreadSinceProbe.fetch_add(unreadBytes, std::memory_order_relaxed);
    m_watch.failedReadsSinceProbe.fetch_add(1, std::memory_order_relaxed);
}

bool SourceJudge::Due(quint64 fromSource) const
{
    return fromSource == 0 || m_watch.unreadSinceProbe.load(std::memory_order_relaxed) >= ProbeAfterUnreadBytes
           || m_watch.failedReadsSinceProbe.load(std::memory_order_relaxed) >= ProbeAfterFailedReads;
}

bool SourceJudge::LostAfterFailedUnit(quint64 at) const
{
    SourceWatch &w = m_watch;
    NoteFailedRead(at);
    const quint32 inRow = w.failedUnitsInRow.fetch_add(1, std::memory_order_relaxed) + 1;
    const quint32 gap = w.unitProbeGap.load(std::memory_order_relaxed);
    if (inRow < gap)
        return false;
    if (!Judge(at))
        return true;
    // A bad region whose neighbours still read: the next probe comes later.
    w.unitProbeGap.store(qMin(gap * 2, MostFailedUnitsBetweenProbes), std::memory_order_relaxed);
    return false;
}

void SourceJudge::NoteGoodUnit(quint64 at, bool pastCache) const
{
    SourceWatch &w = m_watch;
    // The first good read of a piece of work looks at the medium first: the
    // places another one read well are not this one's.
    w.CheckMediumOnce(m_access.gate.get(), m_access.path);
    w.good.Note(at);
    if (!pastCache)
        return; // a cached page may answer for a medium that died
    if (w.failedUnitsInRow.load(std::memory_order_relaxed) != 0)
        w.failedUnitsInRow.store(0, std::memory_order_relaxed);
    if (w.unitProbeGap.load(std::memory_order_relaxed) != ProbeAfterFailedUnits)
        w.unitProbeGap.store(ProbeAfterFailedUnits, std::memory_order_relaxed);
}
