#pragma once

#include "device/ByteRangeSet.h"

#include <QMutex>
#include <QtGlobal>

#include <atomic>

// What one source is known to have failed, shared by every reader of it:
// - units that failed past the cache (or where the source has no cache):
//   never asked again, their bytes are zeros counted as failed;
// - stretches that failed through the cache and were not split since: a read
//   splits them past the cache once, a ReadOnce leaves them unasked;
// - pages of the cache a read through it failed: whatever of them is asked
//   again goes past the cache, never through it;
// - stretches read ahead of small reads that failed: a read splits them as a
//   stretch, a ReadOnce asks them as any place (the bad sector may lie
//   outside what it asks).
// Each kind holds at most MostRanges ranges: past them, more are not kept
// (asked again). What is kept holds from one piece of work to the next,
// unless the source was judged lost in the one before (EnterWork).
class KnownFailures
{
public:
    static constexpr int MostRanges = 8192;

    // What is known of the bytes at a place of a read.
    enum class Known {
        Unknown,   // nothing: read as any read
        Failed,    // a unit that failed: not asked
        Stretch,   // inside a stretch that failed through the cache
        BesidePage // shares a page of the cache with a place that failed
    };

    KnownFailures();

    // Whether anything is kept (no lock: a hint that saves one).
    bool Any() const { return m_any.load(std::memory_order_relaxed); }

    // What is known at `at` (a unit's start) and how far it holds (*upTo):
    // for Unknown, up to the first page that touches a known failure (cut
    // to a unit's start), else the unit's end; never past `end`. unit: the
    // unit a split asks at once; page: the cache's page (1 where reads go
    // through none: nothing beside a failure fails with it there). once: for
    // a ReadOnce, to which a stretch read ahead that failed is unknown.
    Known At(quint64 at, quint64 end, quint64 unit, quint64 page, bool once, quint64 *upTo) const;

    // [begin, end) failed past the cache: no longer a stretch.
    void NoteFailedUnits(quint64 begin, quint64 end);
    // [begin, end) failed through the cache and is not split.
    void NoteFailedStretch(quint64 begin, quint64 end);
    // The page of pageBytes holding `at` failed a read through the cache.
    void NoteFailedPage(quint64 at, quint64 pageBytes);
    // A stretch read ahead of small reads failed over [begin, end).
    void NoteFailedAhead(quint64 begin, quint64 end);
    // [begin, end) read well past the cache: no longer part of a stretch.
    void NoteReadWell(quint64 begin, quint64 end);

    // Whether every byte of [begin, end) lies in units that failed past the
    // cache (not stretches: those are split).
    bool FailedWhole(quint64 begin, quint64 end) const;
    // Whether [begin, end) touches a unit or a stretch that failed.
    bool Touches(quint64 begin, quint64 end) const;

    // The first read of the piece of work `work`: what failed in an earlier
    // one is forgotten where the source was judged lost in it (lostInWork:
    // the piece of work it was judged lost in, 0 never), its failures
    // noted while it was dying. False when the work had begun already.
    bool EnterWork(quint64 work, quint64 lostInWork);
    void Clear();

private:
    void ClearLocked();

    mutable QMutex m_mutex; // guards what follows
    ByteRangeSet m_failed;
    ByteRangeSet m_stretches;
    ByteRangeSet m_failedPages;
    ByteRangeSet m_aheadFailed;
    quint64 m_work = 0; // the piece of work that last read with them
    std::atomic<bool> m_any{false};
};
