#include "device/RangeWalk.h"

#include "device/SourceAccess.h"

#include <QMutexLocker>

#include <cstring>
#include <vector>

namespace {

// The kernel's largest read-ahead: a read through the cache that fails may
// have failed that much around the place it says.
constexpr quint64 FailedReadAheadBytes = quint64(128) << 10;

} // namespace

RangeWalk::RangeWalk(const SourceAccess &access, quint64 offset, unsigned char *out,
                     const RobustReader::UnreadFn &unread, Split split)
    : m_access(access)
    , m_judge(access)
    , m_offset(offset)
    , m_out(out)
    , m_unread(unread)
    , m_split(split)
    , m_once(split == Split::No || split == Split::NoPastCache)
    // A found file's data: requests past the cache, a piece at a time (but
    // where the cache holds it whole); on a source read straight from its
    // medium, every request (a piece that failed is then split from its
    // start, not the whole request).
    , m_inPieces((split == Split::YesPastCache && access.HasCache()) || access.straight)
    , m_pos(offset)
    , m_restPastCache(split == Split::NoPastCache)
{
}

RangeWalk::Result RangeWalk::Read(quint64 length)
{
    if (!Begin(length))
        return m_r;
    if (m_r.Requested < ReadAheadBytes && ReadsAhead() && ServeAhead())
        return m_r;
    Walk();
    return Finish();
}

bool RangeWalk::ReadsAhead() const
{
    // Where nothing else reads ahead of small reads: a source read straight
    // from its medium, and a found file's data read past the cache.
    if (m_split == Split::Yes)
        return m_access.straight;
    return m_split == Split::YesPastCache && (m_access.straight || m_access.HasCache()) && !m_cached;
}

bool RangeWalk::Begin(quint64 length)
{
    if (!m_out || length == 0)
        return false;
    const quint64 bound = m_access.end;
    m_r.Requested = m_offset >= bound ? 0 : qMin<quint64>(length, bound - m_offset);
    m_end = m_offset + m_r.Requested;
    // Past the end bound: zeros, never asked for.
    std::memset(m_out + m_r.Requested, 0, size_t(length - m_r.Requested));
    if (m_r.Requested == 0)
        return false;
    if (m_judge.Lost() || !m_access.read) {
        // Judged lost: nothing is asked of it. Without a read: nothing can be.
        const bool lost = m_judge.Lost();
        std::memset(m_out, 0, size_t(m_r.Requested));
        m_r.UnreadBytes = m_r.Requested;
        m_r.UnreadUnits = 1;
        m_r.FailedUnits = lost ? 0 : 1;
        m_r.ReadUpTo = lost ? 0 : m_r.Requested;
        m_r.SourceLost = lost;
        if (m_unread)
            m_unread(m_offset, m_r.Requested);
        return false;
    }
    m_access.EnterWork();
    if (m_split == Split::YesPastCache && m_access.HasCache() && m_access.cached
        && m_access.cached(m_offset, size_t(m_r.Requested)) >= m_r.Requested) {
        // A found file's data whose every page the cache holds (an image
        // file read before): through the cache, which asks the medium
        // nothing; where a read of it failed, as any read that failed.
        m_cached = true;
        m_inPieces = false;
    }
    return true;
}

bool RangeWalk::ServeAhead()
{
    SourceWatch &w = *m_access.watch;
    ReadAheadStreams::Place place;
    const ReadAheadStreams::Found found = m_access.ahead->Find(m_offset, m_r.Requested, SourceWatch::CurrentWork(),
                                                               w.MediumGeneration(), m_out, &place);
    if (found == ReadAheadStreams::Found::Served) {
        m_r.FromSource = m_r.ReadUpTo = m_r.Requested;
        return true;
    }
    if (found == ReadAheadStreams::Found::New)
        return false;
    const quint64 unit = m_access.SplitUnit();
    const quint64 ahead = ReadAheadStreams::AheadBytes;
    quint64 from = m_offset / unit * unit;
    quint64 to = m_access.end - from > ahead ? from + ahead : m_access.end;
    if (place.backwards) {
        // Towards the start: the stretch ends with the read's last unit.
        to = qMin(m_access.end, (m_end + unit - 1) / unit * unit);
        from = to > ahead ? (to - ahead + unit - 1) / unit * unit : 0;
    }
    if (to < m_end || from > m_offset)
        return false;
    // Not where something failed: a read there is split as before.
    quint64 upTo = to;
    if (w.failures.At(from, to, unit, m_access.PageBytes(), false, &upTo) != Known::Unknown || upTo < to
        || m_judge.LostAfterJudgement())
        return false;
    return ReadAheadFrom(from, to, place);
}

bool RangeWalk::ReadAheadFrom(quint64 from, quint64 to, const ReadAheadStreams::Place &place)
{
    SourceWatch &w = *m_access.watch;
    ReadAheadStreams::Bytes bytes = m_access.ahead->Take();
    quint64 readWell = SectorSource::FailureNotPlaced;
    const qint64 n = m_access.HasCache() ? m_access.readPastCache(from, bytes.get(), size_t(to - from))
                                         : m_access.read(from, bytes.get(), size_t(to - from), &readWell);
    if (n < 0 || quint64(n) < m_end - from) {
        m_access.ahead->GiveBack(std::move(bytes));
        if (n >= 0)
            return false; // the source ends before the read's end: read as any read
        // One of its sectors failed, which one is not known: a read of it
        // splits it, each unit asked once, instead of failing on it again.
        const quint64 unit = m_access.SplitUnit();
        const quint64 well = readWell < to - from ? readWell / unit * unit : 0;
        if (well > 0)
            m_judge.NoteGoodUnit(from, true);
        w.failures.NoteFailedAhead(from + well, to);
        m_judge.NoteFailedRead(from + well);
        w.failedReadsSinceProbe.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    m_judge.NoteGoodUnit(from, true);
    std::memcpy(m_out, bytes.get() + (m_offset - from), size_t(m_r.Requested));
    m_access.ahead->Keep(place, from, qMin<quint64>(quint64(n), to - from), std::move(bytes));
    m_r.FromSource = m_r.ReadUpTo = m_r.Requested;
    return true;
}

void RangeWalk::Walk()
{
    while (m_pos < m_end && !m_done) {
        if (m_pos != m_offset && m_access.StopRequested()) {
            // Stopped between requests: what is left stays zero.
            m_r.Stopped = true;
            m_r.ReadUpTo = m_pos - m_offset;
            Leave(m_pos, m_end, 0);
            return;
        }
        quint64 upTo = m_end;
        const Known known =
            m_access.watch->failures.At(m_pos, m_end, m_access.SplitUnit(), m_access.PageBytes(), m_once, &upTo);
        if (m_onceFailed || known == Known::Failed || (known == Known::Stretch && m_once))
            LeaveUnasked(known, upTo);
        else if (known != Known::Unknown)
            AskBesideFailure(upTo);
        else
            AskRequest(upTo);
    }
}

RangeWalk::Result RangeWalk::Finish()
{
    if (m_r.Stopped)
        return m_r;
    if (m_lost) {
        // The source stopped answering: the rest (zeros) is not asked for.
        m_r.SourceLost = true;
        m_r.ReadUpTo = m_pos - m_offset;
        Leave(m_pos, m_end, 0);
        return m_r;
    }
    if (!m_r.SourceEnded)
        m_r.ReadUpTo = m_r.Requested;
    if (m_r.UnreadBytes > 0) {
        // Failed in part, asked now or before: a source whose cached pages
        // alone answer is found out by a run of such reads too.
        m_judge.CountFailedRead(m_r.UnreadBytes);
        m_judge.NoteFailedRead(m_offset);
        if (m_judge.Due(m_r.FromSource) && !m_judge.Judge(m_offset))
            m_r.SourceLost = true;
    }
    return m_r;
}

void RangeWalk::LeaveUnasked(Known known, quint64 upTo)
{
    // After a ReadOnce failed, nothing more is asked; a unit that failed
    // before (or for a ReadOnce a stretch) is not asked again.
    const bool failed = m_onceFailed ? known == Known::Failed : true;
    Leave(m_pos, upTo, failed ? 1 : 0);
    m_pos = upTo;
}

void RangeWalk::AskBesideFailure(quint64 upTo)
{
    // A unit of a stretch that failed through the cache, or beside one that
    // failed: past the cache, once.
    const bool read = AskUnit(m_pos, upTo - m_pos);
    m_pos = upTo;
    if (!read && (m_lost || m_r.SourceEnded)) {
        m_done = true;
        return;
    }
    m_onceFailed = m_onceFailed || (!read && m_once);
}

void RangeWalk::AskRequest(quint64 upTo)
{
    // Nothing known: one request through the cache (or past it), unless
    // another reader judged the source lost meanwhile.
    if (m_judge.LostAfterJudgement()) {
        m_lost = m_done = true;
        return;
    }
    const quint64 count =
        m_inPieces ? qMin<quint64>(upTo - m_pos, PieceBytes - m_pos % PieceBytes) : upTo - m_pos;
    const bool pastCache = (m_restPastCache || m_inPieces) && m_access.HasCache();
    quint64 readWell = SectorSource::FailureNotPlaced;
    const qint64 n = pastCache ? m_access.readPastCache(m_pos, At(m_pos), size_t(count))
                               : m_access.read(m_pos, At(m_pos), size_t(count), &readWell);
    if (n >= 0 && quint64(n) >= count) {
        m_r.FromSource += count;
        m_judge.NoteGoodUnit(m_pos, pastCache || !m_access.HasCache());
        m_pos += count;
        return;
    }
    if (n >= 0) {
        // The source ends here: nothing after this is there to read.
        m_r.FromSource += quint64(n);
        m_r.SourceEnded = true;
        m_r.ReadUpTo = m_pos + quint64(n) - m_offset;
        Leave(m_pos + quint64(n), m_end, 0);
        m_done = true;
        return;
    }
    m_judge.NoteFailedRead(m_pos);
    AfterFailedRequest(upTo, count, readWell);
}

void RangeWalk::AfterFailedRequest(quint64 upTo, quint64 count, quint64 readWell)
{
    if (FailedInsideOneSector(count))
        return;
    if (m_inPieces && !m_once) {
        // A piece that failed past the cache: its units once each, on past
        // its end while its last page has a bad one (the next piece would
        // fail for it again).
        m_pos = SplitPastCache(m_pos, upTo, m_pos + count);
        m_done = Ended();
        return;
    }
    quint64 failedAt = KeepBeforeFailure(count, readWell);
    if (AskRestPastCache(failedAt, readWell))
        return;
    if (m_once) {
        // In pieces, only the piece that failed was asked: the rest stays
        // zeros, unasked.
        LeaveRestOfOnce(failedAt, m_inPieces ? m_pos + count : upTo);
        return;
    }
    const bool placed = readWell != SectorSource::FailureNotPlaced;
    if (placed && LeavePlacedUnit(&failedAt, upTo))
        return;
    // A read through the cache fails the pages of the kernel's read-ahead
    // around a bad sector, and may come back short before the page that
    // failed: the split goes on past the cache over that much, so that the
    // bad sector is found there, not by another failed read through it.
    const quint64 readAheadEnd =
        failedAt > ~quint64(0) - FailedReadAheadBytes ? ~quint64(0) : failedAt + FailedReadAheadBytes;
    m_pos = SplitPastCache(failedAt, upTo, placed ? readAheadEnd : upTo);
    m_done = Ended();
}

bool RangeWalk::FailedInsideOneSector(quint64 count)
{
    const quint64 sectorBytes = m_access.deviceUnit;
    if (m_access.HasCache() || m_pos / sectorBytes != (m_pos + count - 1) / sectorBytes)
        return false;
    // A request inside one sector of a source with no cache: the sector's
    // own failure, not asked again.
    const quint64 sector = m_pos / sectorBytes * sectorBytes;
    m_access.NoteFailedPlace(sector, sector + sectorBytes);
    Leave(m_pos, m_pos + count, 1);
    m_pos += count;
    if (m_judge.LostAfterFailedUnit(sector)) {
        m_lost = m_done = true;
        return true;
    }
    m_onceFailed = m_once;
    return true;
}

quint64 RangeWalk::KeepBeforeFailure(quint64 count, quint64 readWell)
{
    // What came before the failure is kept, to the start of the unit that
    // failed.
    quint64 failedAt = m_pos;
    if (readWell != SectorSource::FailureNotPlaced && readWell < count) {
        const quint64 unit = m_access.SplitUnit();
        failedAt = qMax(m_pos, (m_pos + readWell) / unit * unit);
    }
    m_r.FromSource += failedAt - m_pos;
    if (failedAt > m_pos)
        m_judge.NoteGoodUnit(m_pos, false);
    if (readWell != SectorSource::FailureNotPlaced && m_access.HasCache())
        m_access.watch->failures.NoteFailedPage(failedAt, SourceAccess::CachePageBytes); // whatever of it the split asks, it fails through the cache
    return failedAt;
}

bool RangeWalk::AskRestPastCache(quint64 failedAt, quint64 readWell)
{
    if (!m_once || readWell == SectorSource::FailureNotPlaced || !m_access.HasCache() || m_restPastCache)
        return false;
    const quint64 page = failedAt / SourceAccess::CachePageBytes * SourceAccess::CachePageBytes;
    if (page >= m_offset && page + SourceAccess::CachePageBytes <= m_end)
        return false;
    // The cache failed a page this range shares with bytes around it, whose
    // bad sector may be theirs (the bad end of the structure before): from
    // there the range is asked past the cache, the units of that page up to
    // the first that fails, the rest in one request.
    m_restPastCache = true;
    m_pos = failedAt;
    return true;
}

void RangeWalk::LeaveRestOfOnce(quint64 failedAt, quint64 failedEnd)
{
    // Never split: the rest of the request is a stretch no ReadOnce asks
    // again, and a Read splits once.
    m_access.watch->failures.NoteFailedStretch(failedAt, failedEnd);
    Leave(failedAt, failedEnd, m_access.UnitsIn(failedEnd - failedAt));
    m_onceFailed = true;
    m_pos = failedEnd;
}

bool RangeWalk::LeavePlacedUnit(quint64 *failedAt, quint64 upTo)
{
    const quint64 unit = m_access.SplitUnit();
    const bool ownFailure = !m_access.HasCache()
                            || (unit % SourceAccess::CachePageBytes == 0
                                && *failedAt % SourceAccess::CachePageBytes == 0);
    if (!ownFailure || *failedAt + unit > upTo)
        return false;
    // The unit the failure was placed in, where that failed for its own
    // bytes (a source without a cache, or a unit of whole pages the cache
    // failed): not asked again.
    const quint64 failedEnd = *failedAt + unit;
    m_access.NoteFailedPlace(*failedAt, failedEnd);
    Leave(*failedAt, failedEnd, m_access.UnitsIn(unit));
    m_pos = failedEnd;
    if (m_judge.LostAfterFailedUnit(*failedAt)) {
        m_lost = m_done = true;
        return true;
    }
    if (!m_access.HasCache())
        return true;
    // The sectors after it past the cache, up to a page that reads whole:
    // through the cache, each bad one would cost the kernel's read of its
    // page and that read again.
    *failedAt = failedEnd;
    return false;
}

quint64 RangeWalk::SplitPastCache(quint64 from, quint64 end, quint64 atLeast)
{
    const quint64 unit = m_access.SplitUnit();
    quint64 at = from;
    bool pageWhole = true; // every unit of the page under way read
    while (at < end) {
        if (m_access.StopRequested()) {
            m_r.Stopped = true;
            m_r.ReadUpTo = at - m_offset;
            Leave(at, m_offset + m_r.Requested, 0);
            return at;
        }
        const quint64 piece = qMin<quint64>(unit - at % unit, end - at);
        if (!AskUnit(at, piece)) {
            if (m_lost || m_r.SourceEnded)
                return at + piece;
            pageWhole = false;
        }
        at += piece;
        if (at % SourceAccess::CachePageBytes == 0) {
            if (pageWhole && at >= atLeast)
                return at; // past the bad place: the rest is asked in requests again
            pageWhole = true;
        }
    }
    return end;
}

bool RangeWalk::AskUnit(quint64 at, quint64 piece)
{
    if (m_judge.LostAfterJudgement()) {
        // Judged lost by another reader while this one split: nothing more
        // is asked.
        m_lost = true;
        Leave(at, at + piece, 0);
        return false;
    }
    SourceWatch &w = *m_access.watch;
    // Past the cache the medium reads (and fails) its whole sectors: a
    // piece of one that failed failed for all of it.
    const quint64 sector = m_access.HasCache() ? quint64(m_access.deviceUnit) : 1;
    qint64 n = -1;
    {
        // One unit at a time for the source: two readers splitting one
        // region (a walk's threads) would each ask its bad units, the second
        // behind the first at the medium.
        QMutexLocker asking(&w.askMutex);
        if (w.failures.FailedWhole(at, at + piece)) {
            Leave(at, at + piece, m_access.UnitsIn(piece));
            return false;
        }
        quint64 readWell = 0;
        n = m_access.HasCache() ? m_access.readPastCache(at, At(at), size_t(piece))
                                : m_access.read(at, At(at), size_t(piece), &readWell);
        if (n < 0)
            m_access.NoteFailedPlace(at / sector * sector, (at + piece + sector - 1) / sector * sector);
    }
    if (n >= 0) {
        const quint64 got = qMin<quint64>(quint64(n), piece);
        m_r.FromSource += got;
        if (got == piece) {
            m_judge.NoteGoodUnit(at, true);
            w.failures.NoteReadWell(at, at + piece);
            return true;
        }
        // The source ends here: nothing after this is there to read.
        m_r.SourceEnded = true;
        m_r.ReadUpTo = at + got - m_offset;
        Leave(at + got, m_offset + m_r.Requested, 0);
        return false;
    }
    Leave(at, at + piece, m_access.UnitsIn(piece));
    m_lost = m_judge.LostAfterFailedUnit(at);
    return false;
}

void RangeWalk::Leave(quint64 from, quint64 to, quint64 failedUnits)
{
    if (to <= from)
        return;
    std::memset(At(from), 0, size_t(to - from));
    m_r.UnreadBytes += to - from;
    ++m_r.UnreadUnits;
    m_r.FailedUnits += failedUnits;
    if (m_unread)
        m_unread(from, to - from);
}
