#include "device/RobustReader.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bytes of the probe: the first sector of the smallest sector size, so that
// a damaged sector near it does not pass for a source that stopped answering.
constexpr size_t ProbeBytes = 512;

// The piece of work under way (RobustReader::BeginNewWork): a source judged
// lost stays lost within it.
std::atomic<quint64> g_robustReadWork{1};

// Where a source that read well at fewer than two places is asked past the
// place that failed: 64 KiB on, then four times as far each time.
constexpr quint64 FirstSpreadStep = quint64(64) << 10;

// What is known of each source, by path.
QMutex g_sourcesMutex;
QHash<QString, std::shared_ptr<void>> g_sources;

} // namespace

RobustReader::Watch::Watch()
{
    for (std::atomic<quint64> &good : goodIn)
        good.store(NoOffset, std::memory_order_relaxed);
}

std::shared_ptr<RobustReader::Watch> RobustReader::WatchOf(const QString &sourcePath)
{
    if (sourcePath.isEmpty())
        return std::make_shared<Watch>();
    QMutexLocker lock(&g_sourcesMutex);
    std::shared_ptr<void> &known = g_sources[sourcePath];
    if (!known)
        known = std::make_shared<Watch>();
    return std::static_pointer_cast<Watch>(known);
}

void RobustReader::ForgetSources()
{
    QMutexLocker lock(&g_sourcesMutex);
    g_sources.clear();
}

void RobustReader::BeginNewWork()
{
    g_robustReadWork.fetch_add(1, std::memory_order_relaxed);
}

bool RobustReader::AskAfresh(const QString &sourcePath, const ProbeFn &probe)
{
    std::shared_ptr<Watch> watch;
    {
        QMutexLocker lock(&g_sourcesMutex);
        const auto known = g_sources.constFind(sourcePath);
        if (sourcePath.isEmpty() || known == g_sources.constEnd())
            return true; // nothing judged of it
        watch = std::static_pointer_cast<Watch>(*known);
    }
    quint64 work = g_robustReadWork.load(std::memory_order_relaxed);
    if (watch->lostInWork.load(std::memory_order_relaxed) != work)
        return true;
    if (!probe)
        return false;
    const quint64 last = watch->lastGood.load(std::memory_order_relaxed);
    if (probe(last == NoOffset ? 0 : last / ProbeBytes * ProbeBytes) <= 0)
        return false;
    // It answers: the failures that led to the judgement no longer count.
    watch->unreadSinceProbe.store(0, std::memory_order_relaxed);
    watch->failedReadsSinceProbe.store(0, std::memory_order_relaxed);
    watch->failedUnitsInRow.store(0, std::memory_order_relaxed);
    watch->unitProbeGap.store(ProbeAfterFailedUnits, std::memory_order_relaxed);
    // Nor do the places that failed while it was away.
    ForgetFailures(*watch);
    watch->lostInWork.compare_exchange_strong(work, 0, std::memory_order_relaxed);
    return true;
}

bool RobustReader::SourceLost() const
{
    return m_watch->lostInWork.load(std::memory_order_relaxed) == g_robustReadWork.load(std::memory_order_relaxed);
}

RobustReader::RobustReader(ReadFn read, ProbeFn probe, quint32 unitBytes, quint64 endByte,
                           const std::atomic<bool> *stop, const QString &sourcePath, ReadFn readPastCache)
    : RobustReader(read ? PlacedReadFn([read = std::move(read)](quint64 offset, void *buffer, size_t count,
                                                                   quint64 *readWell) {
                       *readWell = SectorSource::FailureNotPlaced;
                       return read(offset, buffer, count);
                   })
                        : PlacedReadFn(),
                   std::move(probe), unitBytes, endByte, stop, sourcePath, std::move(readPastCache))
{
}

RobustReader::RobustReader(PlacedReadFn read, ProbeFn probe, quint32 unitBytes, quint64 endByte,
                           const std::atomic<bool> *stop, const QString &sourcePath, ReadFn readPastCache)
    : m_read(std::move(read))
    , m_readPastCache(std::move(readPastCache))
    , m_probe(std::move(probe))
    , m_unit(unitBytes ? unitBytes : 512)
    , m_end(endByte)
    , m_stop(stop)
    , m_watch(WatchOf(sourcePath))
    , m_gate(sourcePath.isEmpty() ? nullptr : CurrentSectorSource())
    , m_path(sourcePath)
{
    LearnDeviceUnit();
}

void RobustReader::LearnDeviceUnit()
{
    m_deviceUnit = m_gate && !m_path.isEmpty() ? qMax<quint32>(m_gate->UncachedUnit(m_path), 512) : 512;
    m_straight = m_gate && !m_path.isEmpty() && !m_readPastCache && m_gate->ReadsStraightFromMedium(m_path);
}

RobustReader RobustReader::ForSource(std::shared_ptr<SectorSource> source, const QString &path, quint32 unitBytes,
                                     quint64 endByte, const std::atomic<bool> *stop)
{
    if (!source)
        return RobustReader();
    PlacedReadFn read = [source, path](quint64 offset, void *buffer, size_t count, quint64 *readWell) {
        return source->ReadUpToFailure(path, offset, buffer, count, readWell);
    };
    RobustReader reader(std::move(read), UncachedProbe(source, path), unitBytes, endByte, stop, path,
                        UncachedRead(source, path));
    reader.m_gate = std::move(source);
    reader.LearnDeviceUnit();
    return reader;
}

RobustReader RobustReader::OfGate(const QString &path, quint32 unitBytes, quint64 endByte,
                                  const std::atomic<bool> *stop, Knowledge knowledge)
{
    if (path.isEmpty())
        return RobustReader();
    // The gate as installed at the time of each read.
    PlacedReadFn read = [path](quint64 offset, void *buffer, size_t count, quint64 *readWell) {
        return CurrentSectorSource()->ReadUpToFailure(path, offset, buffer, count, readWell);
    };
    ProbeFn probe = [path](quint64 offset) { return UncachedProbe(CurrentSectorSource(), path)(offset); };
    ReadFn pastCache;
    if (CurrentSectorSource()->ReadsThroughCache(path))
        pastCache = [path](quint64 offset, void *buffer, size_t count) {
            return CurrentSectorSource()->ReadUncached(path, offset, buffer, count);
        };
    RobustReader reader(std::move(read), std::move(probe), unitBytes, endByte, stop,
                        knowledge == Knowledge::Shared ? path : QString(), std::move(pastCache));
    if (knowledge == Knowledge::Own)
        reader.m_path = path; // its medium is told apart all the same
    reader.m_gate = CurrentSectorSource();
    reader.LearnDeviceUnit();
    return reader;
}

RobustReader::ProbeFn RobustReader::UncachedProbe(std::shared_ptr<SectorSource> source, const QString &path)
{
    if (!source)
        return {};
    return [source, path](quint64 offset) {
        std::vector<unsigned char> bytes(ProbeBytes);
        return source->ReadUncached(path, offset, bytes.data(), bytes.size());
    };
}

RobustReader::ReadFn RobustReader::UncachedRead(std::shared_ptr<SectorSource> source, const QString &path)
{
    if (!source || !source->ReadsThroughCache(path))
        return {};
    return [source, path](quint64 offset, void *buffer, size_t count) {
        return source->ReadUncached(path, offset, buffer, count);
    };
}

// One read under way: what it fills and tells, and how it went.
struct RobustReader::Walk
{
    quint64 offset;           // where the read began
    unsigned char *out;       // its bytes (out[0] is offset's)
    const UnreadFn &unread;
    Result &r;
    bool lost = false;        // the source was judged lost during the read

    unsigned char *At(quint64 at) const { return out + (at - offset); }
    // [from, to) stays zero; failedUnits: of them, units that failed.
    void Leave(quint64 from, quint64 to, quint64 failedUnits)
    {
        if (to <= from)
            return;
        std::memset(At(from), 0, size_t(to - from));
        r.UnreadBytes += to - from;
        ++r.UnreadUnits;
        r.FailedUnits += failedUnits;
        if (unread)
            unread(from, to - from);
    }
};

RobustReader::Result RobustReader::Read(quint64 offset, void *buffer, size_t length, const UnreadFn &unread,
                                        Ask ask) const
{
    return ReadRange(offset, static_cast<unsigned char *>(buffer), length, unread,
                     ask == Ask::PastCache ? Split::YesPastCache : Split::Yes);
}

RobustReader::Result RobustReader::ReadOnce(quint64 offset, void *buffer, size_t length, const UnreadFn &unread,
                                            Ask ask) const
{
    return ReadRange(offset, static_cast<unsigned char *>(buffer), length, unread,
                     ask == Ask::PastCache ? Split::NoPastCache : Split::No);
}

RobustReader::Result RobustReader::ReadRange(quint64 offset, unsigned char *out, quint64 length,
                                             const UnreadFn &unread, Split split) const
{
    Result r;
    if (!out || length == 0)
        return r;
    r.Requested = offset >= m_end ? 0 : qMin<quint64>(length, m_end - offset);
    // Past the end bound: zeros, never asked for.
    std::memset(out + r.Requested, 0, size_t(length - r.Requested));
    if (r.Requested == 0)
        return r;
    if (SourceLost())
        return LostRead(offset, out, r.Requested, unread);
    if (!m_read) {
        std::memset(out, 0, size_t(r.Requested));
        r.UnreadBytes = r.Requested;
        r.UnreadUnits = r.FailedUnits = 1;
        r.ReadUpTo = r.Requested;
        if (unread)
            unread(offset, r.Requested);
        return r;
    }
    CarryFailuresIntoWork();
    if (m_straight && split == Split::Yes && r.Requested < ReadAheadBytes
        && ServeAhead(offset, out, r.Requested, r))
        return r;
    Walk walk{offset, out, unread, r};
    const quint64 end = offset + r.Requested;
    const bool once = split == Split::No || split == Split::NoPastCache;
    bool onceFailed = false; // a ReadOnce asks nothing more after a failure
    bool restPastCache = split == Split::NoPastCache; // requests go past the cache
    // A found file's data: requests past the cache, a piece at a time; on
    // a source read straight from its medium, every request (a piece that
    // failed is then split from its start, not the whole request).
    const bool inPieces = (split == Split::YesPastCache && m_readPastCache) || m_straight;
    quint64 pos = offset;
    while (pos < end) {
        if (pos != offset && m_stop && m_stop->load(std::memory_order_relaxed)) {
            // Stopped between requests: what is left stays zero.
            r.Stopped = true;
            r.ReadUpTo = pos - offset;
            walk.Leave(pos, end, 0);
            return r;
        }
        quint64 upTo = end;
        const Known known = WhatIsKnown(pos, end, &upTo, once);
        if (onceFailed) {
            walk.Leave(pos, upTo, known == Known::Failed ? 1 : 0);
            pos = upTo;
            continue;
        }
        if (known == Known::Failed || (known == Known::Stretch && once)) {
            // Failed before: not asked again.
            walk.Leave(pos, upTo, 1);
            pos = upTo;
            continue;
        }
        if (known != Known::Unknown) {
            // A unit of a stretch that failed through the cache, or beside
            // one that failed: past the cache, once.
            const bool read = AskUnit(walk, pos, upTo - pos);
            pos = upTo;
            if (!read && (walk.lost || r.SourceEnded))
                break;
            onceFailed = onceFailed || (!read && once);
            continue;
        }
        // Nothing known: one request through the cache (or past it), unless
        // another reader judged the source lost meanwhile.
        if (LostAfterJudgement()) {
            walk.lost = true;
            break;
        }
        const quint64 count =
            inPieces ? qMin<quint64>(upTo - pos, PastCachePieceBytes - pos % PastCachePieceBytes) : upTo - pos;
        const bool pastCache = (restPastCache || inPieces) && m_readPastCache;
        quint64 readWell = SectorSource::FailureNotPlaced;
        const qint64 n = pastCache ? m_readPastCache(pos, walk.At(pos), size_t(count))
                                   : m_read(pos, walk.At(pos), size_t(count), &readWell);
        if (n >= 0 && quint64(n) >= count) {
            r.FromSource += count;
            NoteGoodUnit(pos, pastCache || !m_readPastCache);
            pos += count;
            continue;
        }
        if (n >= 0) {
            // The source ends here: nothing after this is there to read.
            r.FromSource += quint64(n);
            r.SourceEnded = true;
            r.ReadUpTo = pos + quint64(n) - offset;
            walk.Leave(pos + quint64(n), end, 0);
            break;
        }
        NoteFailedRead(pos);
        if (!m_readPastCache && pos / m_deviceUnit == (pos + count - 1) / m_deviceUnit) {
            // A request inside one sector of a source with no cache: the
            // sector's own failure, not asked again.
            const quint64 sector = pos / m_deviceUnit * m_deviceUnit;
            NoteFailedPlace(sector, sector + m_deviceUnit);
            walk.Leave(pos, pos + count, 1);
            pos += count;
            if (LostAfterFailedUnit(sector)) {
                walk.lost = true;
                break;
            }
            onceFailed = once;
            continue;
        }
        if (inPieces && !once) {
            // A piece that failed past the cache: its units once each, on
            // past its end while its last page has a bad one (the next piece
            // would fail for it again).
            pos = SplitPastCache(walk, pos, upTo, pos + count);
            if (walk.lost || r.SourceEnded || r.Stopped)
                break;
            continue;
        }
        // What came before the failure is kept, to the start of the unit
        // that failed.
        quint64 failedAt = pos;
        if (readWell != SectorSource::FailureNotPlaced && readWell < count) {
            const quint64 placed = (pos + readWell) / SplitUnit() * SplitUnit();
            failedAt = qMax(pos, placed);
        }
        r.FromSource += failedAt - pos;
        if (failedAt > pos)
            NoteGoodUnit(pos, false);
        if (readWell != SectorSource::FailureNotPlaced && m_readPastCache)
            NoteFailedPage(failedAt); // whatever of it the split asks, it fails through the cache
        if (once && readWell != SectorSource::FailureNotPlaced && m_readPastCache && !restPastCache) {
            const quint64 page = failedAt / CachePageBytes * CachePageBytes;
            if (page < offset || page + CachePageBytes > end) {
                // The cache failed a page this range shares with bytes
                // around it, whose bad sector may be theirs (the bad end of
                // the structure before): from there the range is asked past
                // the cache, the units of that page up to the first that
                // fails, the rest in one request.
                restPastCache = true;
                pos = failedAt;
                continue;
            }
        }
        if (once) {
            // Never split: the rest of the request is a stretch no ReadOnce
            // asks again, and a Read splits once. In pieces, only the piece
            // that failed was asked: the rest stays zeros, unasked.
            const quint64 failedEnd = inPieces ? pos + count : upTo;
            NoteFailedStretch(failedAt, failedEnd);
            walk.Leave(failedAt, failedEnd, (failedEnd - failedAt + m_unit - 1) / m_unit);
            onceFailed = true;
            pos = failedEnd;
            continue;
        }
        const bool placed = readWell != SectorSource::FailureNotPlaced;
        const bool ownFailure =
            !m_readPastCache || (SplitUnit() % CachePageBytes == 0 && failedAt % CachePageBytes == 0);
        if (placed && ownFailure && failedAt + SplitUnit() <= upTo) {
            // The unit the failure was placed in, where that failed for its
            // own bytes (a source without a cache, or a unit of whole pages
            // the cache failed): not asked again.
            const quint64 failedEnd = failedAt + SplitUnit();
            NoteFailedPlace(failedAt, failedEnd);
            walk.Leave(failedAt, failedEnd, UnitsIn(SplitUnit()));
            if (LostAfterFailedUnit(failedAt)) {
                walk.lost = true;
                pos = failedEnd;
                break;
            }
            pos = failedEnd;
            if (!m_readPastCache)
                continue;
            // The sectors after it past the cache, up to a page that reads
            // whole: through the cache, each bad one would cost the kernel's
            // read of its page and that read again.
            failedAt = failedEnd;
        }
        // A read through the cache fails the pages of the kernel's read-ahead
        // around a bad sector, and may come back short before the page that
        // failed: the split goes on past the cache over that much, so that
        // the bad sector is found there, not by another failed read through it.
        const quint64 readAheadEnd =
            failedAt > ~quint64(0) - FailedReadAheadBytes ? ~quint64(0) : failedAt + FailedReadAheadBytes;
        pos = SplitPastCache(walk, failedAt, upTo, placed ? readAheadEnd : upTo);
        if (walk.lost || r.SourceEnded || r.Stopped)
            break;
    }
    if (r.Stopped)
        return r;
    if (walk.lost) {
        // The source stopped answering: the rest (zeros) is not asked for.
        r.SourceLost = true;
        r.ReadUpTo = pos - offset;
        walk.Leave(pos, end, 0);
        return r;
    }
    if (!r.SourceEnded)
        r.ReadUpTo = r.Requested;
    if (r.UnreadBytes > 0) {
        // Failed in part, asked now or before: a source whose cached pages
        // alone answer is found out by a run of such reads too.
        m_watch->unreadSinceProbe.fetch_add(r.UnreadBytes, std::memory_order_relaxed);
        m_watch->failedReadsSinceProbe.fetch_add(1, std::memory_order_relaxed);
        NoteFailedRead(offset);
        if (ProbeDue(r) && !Judge(offset))
            r.SourceLost = true;
    }
    return r;
}

bool RobustReader::ServeAhead(quint64 offset, unsigned char *out, quint64 length, Result &r) const
{
    Watch &w = *m_watch;
    ReadAhead &ahead = *m_ahead;
    const quint64 work = g_robustReadWork.load(std::memory_order_relaxed);
    const quint64 generation = w.mediumGeneration.load(std::memory_order_relaxed);
    const quint64 end = offset + length;
    int stream = -1;
    quint64 from = 0;
    quint64 to = 0;
    {
        QMutexLocker lock(&ahead.mutex);
        for (int k = 0; k < AheadStreams; ++k) {
            ReadAhead::Stream &a = ahead.streams[k];
            if (a.work != work || a.generation != generation)
                continue;
            if (offset >= a.begin && end <= a.end) {
                // Read ahead of it: proves nothing of the medium now.
                std::memcpy(out, a.bytes.data() + (offset - a.begin), size_t(length));
                a.last = end;
                r.FromSource = r.ReadUpTo = length;
                return true;
            }
            if (stream < 0 && a.last != NoOffset && offset >= a.last && offset - a.last <= ReadAheadBytes)
                stream = k;
        }
        if (stream < 0) {
            // A stream of its own, in place of the one taken over longest
            // ago: read ahead of from its next read on.
            ReadAhead::Stream &a = ahead.streams[ahead.next++ % AheadStreams];
            a.work = work;
            a.generation = generation;
            a.last = end;
            a.begin = a.end = 0;
            return false;
        }
        ahead.streams[stream].last = end;
        from = offset / SplitUnit() * SplitUnit();
        to = m_end - from > ReadAheadBytes ? from + ReadAheadBytes : m_end;
        if (to < end)
            return false;
    }
    // Not where something failed: a read there is split as before.
    quint64 upTo = to;
    if (WhatIsKnown(from, to, &upTo, false) != Known::Unknown || upTo < to || LostAfterJudgement())
        return false;
    std::vector<unsigned char> bytes(size_t(to - from));
    quint64 readWell = SectorSource::FailureNotPlaced;
    const qint64 n = m_read(from, bytes.data(), bytes.size(), &readWell);
    if (n < 0) {
        // One of its sectors failed, which one is not known: a read of it
        // splits it, each unit asked once, instead of failing on it again.
        const quint64 well = readWell < to - from ? readWell / SplitUnit() * SplitUnit() : 0;
        if (well > 0)
            NoteGoodUnit(from, true);
        {
            QMutexLocker lock(&w.mutex);
            if (w.aheadFailed.Add(from + well, to))
                w.knowsFailures.store(true, std::memory_order_relaxed);
        }
        NoteFailedRead(from + well);
        w.failedReadsSinceProbe.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    if (quint64(n) < end - from)
        return false; // the source ends before the read's end: read as any read
    to = from + qMin<quint64>(quint64(n), to - from);
    bytes.resize(size_t(to - from));
    NoteGoodUnit(from, true);
    std::memcpy(out, bytes.data() + (offset - from), size_t(length));
    {
        QMutexLocker lock(&ahead.mutex);
        ReadAhead::Stream &a = ahead.streams[stream];
        if (a.work == work && a.generation == generation) {
            a.begin = from;
            a.end = to;
            a.bytes = std::move(bytes);
        }
    }
    r.FromSource = r.ReadUpTo = length;
    return true;
}

quint64 RobustReader::SplitPastCache(Walk &walk, quint64 from, quint64 end, quint64 atLeast) const
{
    quint64 at = from;
    bool pageWhole = true; // every unit of the page under way read
    while (at < end) {
        if (m_stop && m_stop->load(std::memory_order_relaxed)) {
            walk.r.Stopped = true;
            walk.r.ReadUpTo = at - walk.offset;
            walk.Leave(at, walk.offset + walk.r.Requested, 0);
            return at;
        }
        const quint64 piece = qMin<quint64>(SplitUnit() - at % SplitUnit(), end - at);
        if (!AskUnit(walk, at, piece)) {
            if (walk.lost || walk.r.SourceEnded)
                return at + piece;
            pageWhole = false;
        }
        at += piece;
        if (at % CachePageBytes == 0) {
            if (pageWhole && at >= atLeast)
                return at; // past the bad place: the rest is asked in requests again
            pageWhole = true;
        }
    }
    return end;
}

bool RobustReader::AskUnit(Walk &walk, quint64 at, quint64 piece) const
{
    Result &r = walk.r;
    if (LostAfterJudgement()) {
        // Judged lost by another reader while this one split: nothing more
        // is asked.
        walk.lost = true;
        walk.Leave(at, at + piece, 0);
        return false;
    }
    // Past the cache the medium reads (and fails) its whole sectors: a
    // piece of one that failed failed for all of it.
    const quint64 sector = m_readPastCache ? quint64(m_deviceUnit) : 1;
    qint64 n = -1;
    {
        // One unit at a time for the source: two readers splitting one
        // region (a walk's threads) would each ask its bad units, the second
        // behind the first at the medium.
        QMutexLocker asking(&m_watch->askMutex);
        if (FailedWhole(at, at + piece)) {
            walk.Leave(at, at + piece, UnitsIn(piece));
            return false;
        }
        quint64 readWell = 0;
        n = m_readPastCache ? m_readPastCache(at, walk.At(at), size_t(piece))
                            : m_read(at, walk.At(at), size_t(piece), &readWell);
        if (n < 0)
            NoteFailedPlace(at / sector * sector, (at + piece + sector - 1) / sector * sector);
    }
    if (n >= 0) {
        const quint64 got = qMin<quint64>(quint64(n), piece);
        r.FromSource += got;
        if (got == piece) {
            NoteGoodUnit(at, true);
            NoteStretchRead(at, at + piece);
            return true;
        }
        // The source ends here: nothing after this is there to read.
        r.SourceEnded = true;
        r.ReadUpTo = at + got - walk.offset;
        walk.Leave(at + got, walk.offset + r.Requested, 0);
        return false;
    }
    walk.Leave(at, at + piece, UnitsIn(piece));
    walk.lost = LostAfterFailedUnit(at);
    return false;
}

RobustReader::Known RobustReader::WhatIsKnown(quint64 at, quint64 end, quint64 *upTo, bool once) const
{
    const quint64 unitEnd = qMin<quint64>(end, at + (SplitUnit() - at % SplitUnit()));
    *upTo = end;
    Watch &w = *m_watch;
    if (!w.knowsFailures.load(std::memory_order_relaxed))
        return Known::Unknown;
    QMutexLocker lock(&w.mutex);
    // The first known failure (of either kind) whose pages reach past at:
    // the pages of the cache reads go through, or single bytes where they
    // go through none (nothing beside a failure fails with it there).
    const quint64 page = m_readPastCache ? CachePageBytes : 1;
    const quint64 pageOfAt = at / page * page;
    quint64 next = ~quint64(0);
    bool touchesFailed = false;
    bool touchesStretch = false;
    bool besidePage = false;
    for (const ByteRangeSet *set : {&w.failed, &w.stretches, &w.aheadFailed, &w.failedPages}) {
        if (once && set == &w.aheadFailed)
            continue;
        quint64 begin = 0;
        quint64 stop = 0;
        if (!set->NextFrom(pageOfAt, &begin, &stop))
            continue;
        if (begin < unitEnd && stop > at && set != &w.failedPages) {
            (set == &w.failed ? touchesFailed : touchesStretch) = true; // a stretch read ahead: as a stretch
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
    if (next < end) {
        // Up to the first such page, cut to a unit's start.
        const quint64 cut = next / SplitUnit() * SplitUnit();
        *upTo = cut > at ? cut : unitEnd;
        if (cut <= at)
            return Known::BesidePage;
    }
    return Known::Unknown;
}

void RobustReader::CarryFailuresIntoWork() const
{
    Watch &w = *m_watch;
    const quint64 work = g_robustReadWork.load(std::memory_order_relaxed);
    {
        QMutexLocker lock(&w.mutex);
        if (w.failuresOfWork == work)
            return;
        // Failures noted while the source was dying are not its own.
        if (w.lostInWork.load(std::memory_order_relaxed) == w.failuresOfWork && w.failuresOfWork != 0)
            ClearFailures(w);
        w.failuresOfWork = work;
    }
    if (m_gate) {
        // Another medium at the path has failures of its own. Looked at
        // before this piece of work notes a failure, even where none is
        // known yet: a failure noted before the medium was ever looked at
        // could not be told from a medium put in later at the same path.
        quint64 checked = w.mediumCheckedInWork.load(std::memory_order_relaxed);
        if (checked != work && w.mediumCheckedInWork.compare_exchange_strong(checked, work))
            CheckMedium();
    }
}

void RobustReader::ForgetFailures(Watch &w)
{
    QMutexLocker lock(&w.mutex);
    ClearFailures(w);
}

void RobustReader::ClearFailures(Watch &w)
{
    w.failed.Clear();
    w.stretches.Clear();
    w.failedPages.Clear();
    w.aheadFailed.Clear();
    w.knowsFailures.store(false, std::memory_order_relaxed);
}

bool RobustReader::KnownToFail(quint64 offset, quint64 length) const
{
    if (length == 0)
        return false;
    CarryFailuresIntoWork();
    Watch &w = *m_watch;
    if (!w.knowsFailures.load(std::memory_order_relaxed))
        return false;
    QMutexLocker lock(&w.mutex);
    const quint64 end = offset > ~quint64(0) - length ? ~quint64(0) : offset + length;
    return w.failed.Overlaps(offset, end) || w.stretches.Overlaps(offset, end);
}

// A read of a source judged lost: nothing is asked of it.
RobustReader::Result RobustReader::LostRead(quint64 offset, unsigned char *out, quint64 length,
                                            const UnreadFn &unread) const
{
    Result r;
    r.Requested = length;
    std::memset(out, 0, size_t(length));
    r.UnreadBytes = length;
    r.UnreadUnits = 1;
    r.SourceLost = true;
    if (unread)
        unread(offset, length);
    return r;
}

bool RobustReader::ProbeDue(const Result &r) const
{
    return r.FromSource == 0
           || m_watch->unreadSinceProbe.load(std::memory_order_relaxed) >= ProbeAfterUnreadBytes
           || m_watch->failedReadsSinceProbe.load(std::memory_order_relaxed) >= ProbeAfterFailedReads;
}

int RobustReader::RegionOf(quint64 offset)
{
    const quint64 region = offset >> RegionShift;
    return region == 0 ? 0 : qMin(GoodRegions - 1, 64 - __builtin_clzll(region));
}

void RobustReader::NoteGoodUnit(quint64 at, bool pastCache) const
{
    Watch &w = *m_watch;
    if (m_gate) {
        // The first good read of a piece of work looks at the medium first:
        // the places another one read well are not this one's.
        const quint64 work = g_robustReadWork.load(std::memory_order_relaxed);
        quint64 checked = w.mediumCheckedInWork.load(std::memory_order_relaxed);
        if (checked != work && w.mediumCheckedInWork.compare_exchange_strong(checked, work))
            CheckMedium();
    }
    if (w.lastGood.load(std::memory_order_relaxed) != at)
        w.lastGood.store(at, std::memory_order_relaxed);
    std::atomic<quint64> &inRegion = w.goodIn[RegionOf(at)];
    if (inRegion.load(std::memory_order_relaxed) != at)
        inRegion.store(at, std::memory_order_relaxed);
    if (!pastCache)
        return; // a cached page may answer for a medium that died
    if (w.failedUnitsInRow.load(std::memory_order_relaxed) != 0)
        w.failedUnitsInRow.store(0, std::memory_order_relaxed);
    if (w.unitProbeGap.load(std::memory_order_relaxed) != ProbeAfterFailedUnits)
        w.unitProbeGap.store(ProbeAfterFailedUnits, std::memory_order_relaxed);
}

void RobustReader::CheckMedium() const
{
    if (!m_gate)
        return;
    SourceMedium now;
    // A medium gone (or gone to nothing) leaves the places: a source that
    // read well and has nothing now is lost. The next one to come is
    // told from the one they were read from.
    if (!m_gate->IdentifyMedium(m_path, &now) || !now.Present || now.Bytes == 0)
        return;
    Watch &w = *m_watch;
    QMutexLocker lock(&w.mutex);
    if (w.mediumKnown && w.medium == now)
        return;
    if (w.mediumKnown) {
        ForgetGoodPlaces(w);
        // Nor did the places that failed fail on this one, nor were the
        // bytes read ahead read from it.
        ClearFailures(w);
        w.mediumGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    w.medium = now;
    w.mediumKnown = true;
}

bool RobustReader::HasGoodPlaces(const Watch &w)
{
    if (w.lastGood.load(std::memory_order_relaxed) != NoOffset)
        return true;
    for (const std::atomic<quint64> &good : w.goodIn)
        if (good.load(std::memory_order_relaxed) != NoOffset)
            return true;
    return false;
}

void RobustReader::ForgetGoodPlaces(Watch &w)
{
    w.lastGood.store(NoOffset, std::memory_order_relaxed);
    for (std::atomic<quint64> &good : w.goodIn)
        good.store(NoOffset, std::memory_order_relaxed);
}

void RobustReader::NoteFailedPlace(quint64 begin, quint64 end) const
{
    if (end - begin > qMax<quint64>(ProbeBytes, m_deviceUnit)) {
        // A failed read of more than the smallest sector says that one of
        // its sectors failed, not which: a reader of smaller units asks
        // each of them (past the cache, once), a ReadOnce none.
        NoteFailedStretch(begin, end);
        return;
    }
    Watch &w = *m_watch;
    QMutexLocker lock(&w.mutex);
    w.stretches.Remove(begin, end);
    w.aheadFailed.Remove(begin, end);
    if (w.failed.Add(begin, end))
        w.knowsFailures.store(true, std::memory_order_relaxed);
}

void RobustReader::NoteFailedStretch(quint64 begin, quint64 end) const
{
    Watch &w = *m_watch;
    QMutexLocker lock(&w.mutex);
    if (w.stretches.Add(begin, end))
        w.knowsFailures.store(true, std::memory_order_relaxed);
}

void RobustReader::NoteFailedPage(quint64 at) const
{
    Watch &w = *m_watch;
    const quint64 page = at / CachePageBytes * CachePageBytes;
    QMutexLocker lock(&w.mutex);
    if (w.failedPages.Add(page, page > ~quint64(0) - CachePageBytes ? ~quint64(0) : page + CachePageBytes))
        w.knowsFailures.store(true, std::memory_order_relaxed);
}

void RobustReader::NoteStretchRead(quint64 begin, quint64 end) const
{
    Watch &w = *m_watch;
    if (!w.knowsFailures.load(std::memory_order_relaxed))
        return;
    QMutexLocker lock(&w.mutex);
    w.stretches.Remove(begin, end);
    w.aheadFailed.Remove(begin, end);
}

bool RobustReader::FailedWhole(quint64 begin, quint64 end) const
{
    Watch &w = *m_watch;
    if (!w.knowsFailures.load(std::memory_order_relaxed))
        return false;
    QMutexLocker lock(&w.mutex);
    quint64 first = 0;
    quint64 last = 0;
    return w.failed.NextFrom(begin, &first, &last) && first <= begin && last >= end;
}

bool RobustReader::TouchesFailedPlace(quint64 begin, quint64 end) const
{
    Watch &w = *m_watch;
    if (!w.knowsFailures.load(std::memory_order_relaxed))
        return false;
    QMutexLocker lock(&w.mutex);
    return w.failed.Overlaps(begin, end) || w.stretches.Overlaps(begin, end);
}

void RobustReader::TellReadWell(quint64 offset) const
{
    if (!SourceLost())
        NoteGoodUnit(offset, false);
}

bool RobustReader::TellReadFailed(quint64 offset, quint64 length) const
{
    if (SourceLost())
        return true;
    m_watch->unreadSinceProbe.fetch_add(length, std::memory_order_relaxed);
    m_watch->failedReadsSinceProbe.fetch_add(1, std::memory_order_relaxed);
    NoteFailedRead(offset);
    NoteFailedPlace(offset, offset + length);
    // Nothing came: judged as a read of this reader of which nothing came.
    return !Judge(offset);
}

void RobustReader::NoteFailedRead(quint64 offset) const
{
    m_watch->lastFailed.store(offset, std::memory_order_relaxed);
}

bool RobustReader::LostAfterFailedUnit(quint64 at) const
{
    Watch &w = *m_watch;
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

bool RobustReader::SourceAnswers() const
{
    return Judge(m_watch->lastFailed.load(std::memory_order_relaxed));
}

bool RobustReader::Judge(quint64 failedAt) const
{
    Watch &w = *m_watch;
    if (!w.judgeMutex.tryLock()) {
        // Another reader of the source judges it now: its word holds.
        QMutexLocker wait(&w.judgeMutex);
        return !SourceLost();
    }
    const bool outermost = !w.judging.exchange(true, std::memory_order_acq_rel);
    const bool answers = JudgeNow(failedAt);
    if (outermost)
        w.judging.store(false, std::memory_order_release);
    w.judgeMutex.unlock();
    return answers;
}

bool RobustReader::LostAfterJudgement() const
{
    Watch &w = *m_watch;
    if (w.judging.load(std::memory_order_acquire)) {
        QMutexLocker wait(&w.judgeMutex); // the judge's own reads go on (recursive)
    }
    return SourceLost();
}

bool RobustReader::JudgeNow(quint64 failedAt) const
{
    CarryFailuresIntoWork();
    Watch &w = *m_watch;
    w.unreadSinceProbe.store(0, std::memory_order_relaxed);
    w.failedReadsSinceProbe.store(0, std::memory_order_relaxed);
    w.failedUnitsInRow.store(0, std::memory_order_relaxed);
    if (SourceLost())
        return false; // judged already: not asked again in this piece of work
    if (!m_probe)
        return true;
    if (HasGoodPlaces(w))
        CheckMedium(); // the places that read well may be another medium's
    quint64 tried[MostProbesPerJudgement] = {};
    quint32 probes = 0;
    bool anyFailed = false;
    // What one place told: not asked (asked before in this judgement, out
    // of bounds, or a place that failed), no bytes there, failed, bytes.
    enum class Answer { NotAsked, PastEnd, Failed, Bytes };
    // A place that read well lies inside the source even past this reader's
    // end bound; the spread stays inside it.
    const auto ask = [&](quint64 offset, bool readWell) {
        const quint64 at = offset / ProbeBytes * ProbeBytes;
        if (probes >= MostProbesPerJudgement || (!readWell && at >= m_end)
            || std::find(tried, tried + probes, at) != tried + probes)
            return Answer::NotAsked;
        if (TouchesFailedPlace(at, at + ProbeBytes))
            return Answer::NotAsked;
        tried[probes++] = at;
        const qint64 n = m_probe(at);
        if (n < 0) {
            anyFailed = true;
            NoteFailedPlace(at, at + ProbeBytes);
            return Answer::Failed;
        }
        if (n == 0)
            return Answer::PastEnd;
        std::atomic<quint64> &inRegion = w.goodIn[RegionOf(at)];
        if (inRegion.load(std::memory_order_relaxed) == NoOffset)
            inRegion.store(at, std::memory_order_relaxed); // a place to ask first next time
        return Answer::Bytes;
    };
    // Where reads went well before: the last, then others from the far end
    // of the source down, each region once. A place past the source's end
    // now was read from a larger medium: it does not count.
    bool answers = false;
    bool regionTried[GoodRegions] = {};
    quint32 askedGood = 0; // places that read well asked
    quint32 knownGood = 0; // of them, those inside the source now
    const auto askGood = [&](quint64 good) {
        const Answer a = ask(good, true);
        askedGood += a != Answer::NotAsked ? 1 : 0;
        knownGood += a == Answer::Bytes || a == Answer::Failed ? 1 : 0;
        answers = a == Answer::Bytes;
    };
    const quint64 last = w.lastGood.load(std::memory_order_relaxed);
    if (last != NoOffset) {
        regionTried[RegionOf(last)] = true;
        askGood(last);
    }
    for (int region = GoodRegions - 1; region >= 0 && !answers && askedGood < MostKnownGoodProbes; --region) {
        const quint64 good = w.goodIn[region].load(std::memory_order_relaxed);
        if (good == NoOffset || regionTried[region])
            continue;
        regionTried[region] = true;
        askGood(good);
    }
    // Fewer than two places that read well asked inside the source: a bad
    // sector beside the one place must not pass for a lost source, so the
    // source is also asked past the place that failed, ever farther, and at
    // its start.
    if (!answers && knownGood < 2) {
        const quint64 from = failedAt == NoOffset ? 0 : failedAt;
        quint64 step = FirstSpreadStep;
        for (int k = 0; !answers && probes < MostProbesPerJudgement; ++k) {
            if (k == 3) {
                answers = ask(0, false) == Answer::Bytes; // the start, after the nearest places
                continue;
            }
            if (from >= m_end || step >= m_end - from)
                break; // past the end
            answers = ask(from + step, false) == Answer::Bytes;
            if (step > (~quint64(0) >> 2))
                break; // farther than any source
            step *= 4;
        }
        if (!answers)
            answers = ask(0, false) == Answer::Bytes;
        // Nothing there and nothing failed, where nothing had read well: a
        // source with no bytes (a device gone to nothing) still answers; its
        // readers find it ended. One that read well before is lost.
        if (!answers && askedGood == 0 && !anyFailed)
            answers = true;
    }
    if (!answers)
        w.lostInWork.store(g_robustReadWork.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return answers;
}
