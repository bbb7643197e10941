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
    watch->lostInWork.compare_exchange_strong(work, 0, std::memory_order_relaxed);
    return true;
}

bool RobustReader::SourceLost() const
{
    return m_watch->lostInWork.load(std::memory_order_relaxed) == g_robustReadWork.load(std::memory_order_relaxed);
}

RobustReader::RobustReader(ReadFn read, ProbeFn probe, quint32 unitBytes, quint64 endByte,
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
}

RobustReader RobustReader::ForSource(std::shared_ptr<SectorSource> source, const QString &path, quint32 unitBytes,
                                     quint64 endByte, const std::atomic<bool> *stop)
{
    if (!source)
        return RobustReader();
    ReadFn read = [source, path](quint64 offset, void *buffer, size_t count) {
        return source->ReadAt(path, offset, buffer, count);
    };
    RobustReader reader(std::move(read), UncachedProbe(source, path), unitBytes, endByte, stop, path,
                        UncachedRead(source, path));
    reader.m_gate = std::move(source);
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

RobustReader::Result RobustReader::Read(quint64 offset, void *buffer, size_t length, const UnreadFn &unread) const
{
    Result r;
    if (!buffer || length == 0)
        return r;
    auto *out = static_cast<unsigned char *>(buffer);
    r.Requested = offset >= m_end ? 0 : qMin<quint64>(length, m_end - offset);
    // Past the end bound: zeros, never asked for.
    std::memset(out + r.Requested, 0, size_t(length - r.Requested));
    if (r.Requested == 0)
        return r;
    if (SourceLost())
        return LostRead(offset, out, r.Requested, unread);
    const qint64 n = m_read ? m_read(offset, out, size_t(r.Requested)) : -1;
    if (n >= 0 && quint64(n) >= r.Requested) {
        r.FromSource = r.ReadUpTo = r.Requested;
        NoteGoodUnit(offset);
        return r;
    }
    // A failed or short request: find out unit by unit what is there.
    std::memset(out, 0, size_t(r.Requested));
    if (m_read)
        ReadUnits(offset, out, r.Requested, unread, &r);
    else {
        r.UnreadBytes = r.Requested;
        r.UnreadUnits = r.FailedUnits = 1;
        r.ReadUpTo = r.Requested;
        if (unread)
            unread(offset, r.Requested);
    }
    if (r.UnreadBytes > 0 && !r.Stopped && !r.SourceLost) {
        m_watch->unreadSinceProbe.fetch_add(r.UnreadBytes, std::memory_order_relaxed);
        m_watch->failedReadsSinceProbe.fetch_add(1, std::memory_order_relaxed);
        NoteFailedRead(offset);
        if (ProbeDue(r) && !Judge(offset))
            r.SourceLost = true;
    }
    return r;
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

void RobustReader::ReadUnits(quint64 offset, unsigned char *out, quint64 length, const UnreadFn &unread,
                             Result *r) const
{
    // Pages of the cache known to fail in this read: their units are read
    // past it at once.
    quint64 pastCacheFrom = 0;
    quint64 pastCacheTo = 0;
    quint64 done = 0;
    while (done < length) {
        const quint64 at = offset + done;
        const quint64 piece = qMin<quint64>(m_unit - at % m_unit, length - done);
        quint64 got = 0;
        if (m_stop && m_stop->load(std::memory_order_relaxed)) {
            // Stopped: what is left stays zero.
            r->Stopped = true;
            if (!r->SourceEnded)
                r->ReadUpTo = done;
            r->UnreadBytes += length - done;
            ++r->UnreadUnits;
            if (unread)
                unread(at, length - done);
            return;
        }
        bool lost = false;
        if (!r->SourceEnded) {
            const bool pastCache = m_readPastCache && at >= pastCacheFrom && at < pastCacheTo;
            qint64 n = (pastCache ? m_readPastCache : m_read)(at, out + done, size_t(piece));
            if (n < 0 && m_readPastCache && !pastCache) {
                // Through the cache a failed read fails its whole pages. A
                // unit that fills its pages failed for its own sectors; one
                // that shares them is read again past the cache, as are the
                // units after it in them.
                const quint64 from = at / CachePageBytes * CachePageBytes;
                const quint64 end = at + piece;
                const quint64 to = end % CachePageBytes == 0 ? end
                                   : end > ~quint64(0) - CachePageBytes
                                       ? ~quint64(0)
                                       : end / CachePageBytes * CachePageBytes + CachePageBytes;
                if (from != at || to != end) {
                    pastCacheFrom = from;
                    pastCacheTo = to;
                    n = m_readPastCache(at, out + done, size_t(piece));
                }
            }
            if (n >= 0) {
                got = qMin<quint64>(quint64(n), piece);
                if (got == piece)
                    NoteGoodUnit(at);
                // The source ends here: nothing after this is there to read.
                r->SourceEnded = got < piece;
                if (r->SourceEnded)
                    r->ReadUpTo = done + got;
            } else {
                ++r->FailedUnits;
                NoteFailedPlace(at, at + piece);
                lost = LostAfterFailedUnit(at);
            }
        }
        if (got < piece) {
            std::memset(out + done + got, 0, size_t(piece - got));
            r->UnreadBytes += piece - got;
            ++r->UnreadUnits;
            if (unread)
                unread(at + got, piece - got);
        }
        r->FromSource += got;
        done += piece;
        if (lost) {
            // The source stopped answering: the rest (zeros already) is not asked for.
            r->SourceLost = true;
            r->ReadUpTo = done;
            if (done < length) {
                r->UnreadBytes += length - done;
                ++r->UnreadUnits;
                if (unread)
                    unread(offset + done, length - done);
            }
            return;
        }
    }
    if (!r->SourceEnded)
        r->ReadUpTo = length;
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

void RobustReader::NoteGoodUnit(quint64 at) const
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
    if (w.mediumKnown)
        ForgetGoodPlaces(w);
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
    Watch &w = *m_watch;
    const quint64 work = g_robustReadWork.load(std::memory_order_relaxed);
    QMutexLocker lock(&w.mutex);
    if (w.failedInWork != work) {
        w.failed.Clear();
        w.failedInWork = work;
    }
    w.failed.Add(begin, end);
}

bool RobustReader::TouchesFailedPlace(quint64 begin, quint64 end) const
{
    Watch &w = *m_watch;
    const quint64 work = g_robustReadWork.load(std::memory_order_relaxed);
    QMutexLocker lock(&w.mutex);
    return w.failedInWork == work && w.failed.Overlaps(begin, end);
}

void RobustReader::TellReadWell(quint64 offset) const
{
    if (!SourceLost())
        NoteGoodUnit(offset);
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
