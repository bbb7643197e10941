#include "device/RobustReader.h"

#include "platform/SectorSource.h"

#include <cstring>
#include <vector>

namespace {

// Bytes of the probe: the first sector of the smallest sector size, so that
// a damaged sector near it does not pass for a source that stopped answering.
constexpr size_t ProbeBytes = 512;

// The piece of work under way (RobustReader::BeginNewWork): a source judged
// lost stays lost within it.
std::atomic<quint64> g_robustReadWork{1};

// The piece of work in which a source was last judged lost (0: none), and
// whether any unit has read well since, from any source. Where a source was
// found lost in an earlier piece of work and nothing has read well since,
// the source asked afresh is most likely that one: that it opens is then no
// answer, only a read is.
std::atomic<quint64> g_lastLostWork{0};
std::atomic<bool> g_readWellSinceLost{true};

} // namespace

void RobustReader::BeginNewWork()
{
    g_robustReadWork.fetch_add(1, std::memory_order_relaxed);
}

bool RobustReader::SourceLost() const
{
    return m_watch->lostInWork.load(std::memory_order_relaxed) == g_robustReadWork.load(std::memory_order_relaxed);
}

RobustReader::RobustReader(ReadFn read, ProbeFn probe, quint32 unitBytes, quint64 endByte,
                           const std::atomic<bool> *stop)
    : m_read(std::move(read))
    , m_probe(std::move(probe))
    , m_unit(unitBytes ? unitBytes : 512)
    , m_end(endByte)
    , m_stop(stop)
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
    return RobustReader(std::move(read), UncachedProbe(source, path), unitBytes, endByte, stop);
}

RobustReader::ProbeFn RobustReader::UncachedProbe(std::shared_ptr<SectorSource> source, const QString &path)
{
    if (!source)
        return {};
    return [source, path](quint64 offset) {
        if (offset == NoOffset)
            return source->ReadUncached(path, 0, nullptr, 0) == 0; // it opens
        std::vector<unsigned char> bytes(ProbeBytes);
        return source->ReadUncached(path, offset, bytes.data(), bytes.size()) > 0;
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
        if (ProbeDue(r) && !SourceAnswers())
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
            const qint64 n = m_read(at, out + done, size_t(piece));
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
                lost = LostAfterFailedUnit();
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

void RobustReader::NoteGoodUnit(quint64 at) const
{
    Watch &w = *m_watch;
    w.lastGood.store(at, std::memory_order_relaxed);
    if (!g_readWellSinceLost.load(std::memory_order_relaxed))
        g_readWellSinceLost.store(true, std::memory_order_relaxed);
    if (w.failedUnitsInRow.load(std::memory_order_relaxed) != 0)
        w.failedUnitsInRow.store(0, std::memory_order_relaxed);
    if (w.unitProbeGap.load(std::memory_order_relaxed) != ProbeAfterFailedUnits)
        w.unitProbeGap.store(ProbeAfterFailedUnits, std::memory_order_relaxed);
}

bool RobustReader::LostAfterFailedUnit() const
{
    Watch &w = *m_watch;
    const quint32 inRow = w.failedUnitsInRow.fetch_add(1, std::memory_order_relaxed) + 1;
    const quint32 gap = w.unitProbeGap.load(std::memory_order_relaxed);
    if (inRow < gap)
        return false;
    if (!SourceAnswers())
        return true;
    // A bad region whose neighbours still read: the next probe comes later.
    w.unitProbeGap.store(qMin(gap * 2, MostFailedUnitsBetweenProbes), std::memory_order_relaxed);
    return false;
}

bool RobustReader::SourceAnswers() const
{
    Watch &w = *m_watch;
    w.unreadSinceProbe.store(0, std::memory_order_relaxed);
    w.failedReadsSinceProbe.store(0, std::memory_order_relaxed);
    w.failedUnitsInRow.store(0, std::memory_order_relaxed);
    if (SourceLost())
        return false; // judged already: not asked again in this piece of work
    if (!m_probe)
        return true;
    const quint64 last = w.lastGood.load(std::memory_order_relaxed);
    bool answers;
    const quint64 work = g_robustReadWork.load(std::memory_order_relaxed);
    if (last == NoOffset) {
        const quint64 lostIn = g_lastLostWork.load(std::memory_order_relaxed);
        const bool lostBefore =
            lostIn != 0 && lostIn != work && !g_readWellSinceLost.load(std::memory_order_relaxed);
        answers = m_probe(0) || (!lostBefore && m_probe(NoOffset));
    } else {
        const quint64 good = last / ProbeBytes * ProbeBytes;
        answers = m_probe(good) || (good != 0 && m_probe(0));
    }
    if (!answers) {
        w.lostInWork.store(work, std::memory_order_relaxed);
        g_lastLostWork.store(work, std::memory_order_relaxed);
        g_readWellSinceLost.store(false, std::memory_order_relaxed);
    }
    return answers;
}
