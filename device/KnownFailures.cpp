/*
 * Remembers which byte ranges of a source failed, in four range sets behind one mutex, so that
 * later reads can plan around them. Readers note outcomes as they go, and At walks a read forward
 * by telling what is known at a place and how far that answer holds. An atomic flag lets queries
 * return without the lock while nothing has been noted.
 */
#include "device/KnownFailures.h"

#include <QMutexLocker>

KnownFailures::KnownFailures()
    : m_failed(MostRanges, ByteRangeSet::WhenFull::Refuse)
    , m_stretches(MostRanges, ByteRangeSet::WhenFull::Refuse)
    , m_failedPages(MostRanges, ByteRangeSet::WhenFull::Refuse)
    , m_aheadFailed(MostRanges, ByteRangeSet::WhenFull::Refuse)
{
}

KnownFailures::Known KnownFailures::At(quint64 at, quint64 end, quint64 unit, quint64 page, bool once,
                                      quint64 *upTo) const
{
    const quint64 unitEnd = qMin<quint64>(end, at + (unit - at % unit));
    *upTo = end;
    if (!Any())
        return Known::Unknown;
    // The search starts at the page's start, not at the place itself, because a failure earlier in
    // the same page also spoils a cached read here.
    QMutexLocker lock(&m_mutex);
    // The first known failure (of any kind) whose pages reach past at.
    const quint64 pageOfAt = at / page * page;
    quint64 next = ~quint64(0);
    bool touchesFailed = false;
    bool touchesStretch = false;
    bool besidePage = false;
    for (const ByteRangeSet *set : {&m_failed, &m_stretches, &m_aheadFailed, &m_failedPages}) {
        if (once && set == &m_aheadFailed)
            continue;
        quint64 begin = 0;
        quint64 stop = 0;
        if (!set->NextFrom(pageOfAt, &begin, &stop))
            continue;
        // A failed page doesn't tell which of its units is bad, so it never counts as touching,
        // only as beside.
        if (begin < unitEnd && stop > at && set != &m_failedPages) {
            (set == &m_failed ? touchesFailed : touchesStretch) = true; // a stretch read ahead: as a stretch
            continue;
        }
        // Its pages: a read through the cache of any of them fails.
        const quint64 firstPage = begin / page * page;
        if (firstPage < unitEnd)
            besidePage = true;
        else
            next = qMin(next, firstPage);
    }
    if (touchesFailed || touchesStretch || besidePage) {
        *upTo = unitEnd;
        return touchesFailed ? Known::Failed : touchesStretch ? Known::Stretch : Known::BesidePage;
    }
    // With 512-byte units, 4096-byte pages and a unit failed at 10240, a read from 0 is Unknown up
    // to 8192; the units from there to 10240 are then BesidePage, one at a time.
    if (next < end) {
        // Up to the first such page, cut to a unit's start.
        const quint64 cut = next / unit * unit;
        *upTo = cut > at ? cut : unitEnd;
        if (cut <= at)
            return Known::BesidePage;
    }
    return Known::Unknown;
}

void KnownFailures::NoteFailedUnits(quint64 begin, quint64 end)
{
    QMutexLocker lock(&m_mutex);
    m_stretches.Remove(begin, end);
    m_aheadFailed.Remove(begin, end);
    if (m_failed.Add(begin, end))
        m_any.store(true, std::memory_order_relaxed);
}

void KnownFailures::NoteFailedStretch(quint64 begin, quint64 end)
{
    QMutexLocker lock(&m_mutex);
    if (m_stretches.Add(begin, end))
        m_any.store(true, std::memory_order_relaxed);
}

void KnownFailures::NoteFailedPage(quint64 at, quint64 pageBytes)
{
    const quint64 page = at / pageBytes * pageBytes;
    QMutexLocker lock(&m_mutex);
    // The end is clamped to the largest offset, as page + pageBytes could wrap round for a page at
    // the very top.
    if (m_failedPages.Add(page, page > ~quint64(0) - pageBytes ? ~quint64(0) : page + pageBytes))
        m_any.store(true, std::memory_order_relaxed);
}

void KnownFailures::NoteFailedAhead(quint64 begin, quint64 end)
{
    QMutexLocker lock(&m_mutex);
    if (m_aheadFailed.Add(begin, end))
        m_any.store(true, std::memory_order_relaxed);
}

void KnownFailures::NoteReadWell(quint64 begin, quint64 end)
{
    if (!Any())
        return;
    QMutexLocker lock(&m_mutex);
    // Failed units and failed pages stay, and so does the flag: it drops only in ClearLocked, so
    // it may be set over empty sets.
    m_stretches.Remove(begin, end);
    m_aheadFailed.Remove(begin, end);
}

bool KnownFailures::FailedWhole(quint64 begin, quint64 end) const
{
    if (!Any())
        return false;
    QMutexLocker lock(&m_mutex);
    quint64 first = 0;
    quint64 last = 0;
    // One kept range must cover the whole span by itself.
    return m_failed.NextFrom(begin, &first, &last) && first <= begin && last >= end;
}

bool KnownFailures::Touches(quint64 begin, quint64 end) const
{
    if (!Any())
        return false;
    QMutexLocker lock(&m_mutex);
    return m_failed.Overlaps(begin, end) || m_stretches.Overlaps(begin, end);
}

// With 7 as the last work, entering 8 clears everything if the source was lost in 7, but keeps it
// if it was lost in 5. A repeated call with 8 returns false.
bool KnownFailures::EnterWork(quint64 work, quint64 lostInWork)
{
    QMutexLocker lock(&m_mutex);
    if (m_work == work)
        return false;
    // Failures noted while the source was dying are not its own.
    if (lostInWork == m_work && m_work != 0)
        ClearLocked();
    m_work = work;
    return true;
}

void KnownFailures::Clear()
{
    QMutexLocker lock(&m_mutex);
    ClearLocked();
}

// The caller must hold m_mutex, which isn't recursive: EnterWork would deadlock if it called Clear
// instead.
void KnownFailures::ClearLocked()
{
    m_failed.Clear();
    m_stretches.Clear();
    m_failedPages.Clear();
    m_aheadFailed.Clear();
    m_any.store(false, std::memory_order_relaxed);
}
