/*
 * Gathers the functions, bounds and shared knowledge a robust read needs into m_access, then hands
 * the work on: reads go to a RangeWalk made for each call, questions about whether the source
 * answers go to a SourceJudge. The factories differ in whether they hold on to one source or ask
 * for the installed one at each read. Readers made with the same source path meet in one
 * SourceWatch, so a failure or a loss noted by one counts for the others. The static functions
 * work on those watches without needing a reader.
 */
#include "device/RobustReader.h"

#include "device/RangeWalk.h"
#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <vector>

// Adapts a read that cannot tell how far it came: each call reports FailureNotPlaced. An empty
// read stays an empty function, since a wrapper around it would look usable and throw when called.
RobustReader::RobustReader(ReadFn read, ProbeFn probe, quint32 unitBytes, quint64 endByte,
                           const std::atomic<bool> *stop, const QString &sourcePath, ReadFn readPastCache,
                           CachedFn cached)
    : RobustReader(read ? PlacedReadFn([read = std::move(read)](quint64 offset, void *buffer, size_t count,
                                                                   quint64 *readWell) {
                       *readWell = SectorSource::FailureNotPlaced;
                       return read(offset, buffer, count);
                   })
                        : PlacedReadFn(),
                   std::move(probe), unitBytes, endByte, stop, sourcePath, std::move(readPastCache),
                   std::move(cached))
{
}

RobustReader::RobustReader(PlacedReadFn read, ProbeFn probe, quint32 unitBytes, quint64 endByte,
                           const std::atomic<bool> *stop, const QString &sourcePath, ReadFn readPastCache,
                           CachedFn cached)
{
    m_access.read = std::move(read);
    m_access.readPastCache = std::move(readPastCache);
    // Tests the member, not the parameter, which was moved from on the line before. What the cache
    // holds is kept only together with a way past that cache.
    m_access.cached = m_access.readPastCache ? std::move(cached) : CachedFn();
    m_access.probe = std::move(probe);
    m_access.unit = unitBytes ? unitBytes : 512;
    m_access.end = endByte;
    m_access.stop = stop;
    m_access.watch = SourceWatch::Of(sourcePath);
    // Without a path there is no gate to ask about the medium. ForSource and OfGate put their own
    // gate here afterwards.
    m_access.gate = sourcePath.isEmpty() ? nullptr : CurrentSectorSource();
    m_access.path = sourcePath;
    // Comes last, when unit, gate and path are set. Code that replaces the gate or path later has
    // to call it again, as both factories do.
    m_access.LearnDeviceUnit();
}

RobustReader RobustReader::ForSource(std::shared_ptr<SectorSource> source, const QString &path, quint32 unitBytes,
                                     quint64 endByte, const std::atomic<bool> *stop)
{
    if (!source)
        return RobustReader();
    PlacedReadFn read = [source, path](quint64 offset, void *buffer, size_t count, quint64 *readWell) {
        return source->ReadUpToFailure(path, offset, buffer, count, readWell);
    };
    CachedFn cached = [source, path](quint64 offset, size_t count) {
        return source->CachedBytes(path, offset, count);
    };
    // The functions and the arguments here take copies of source; it is moved from only below,
    // once nothing else needs it.
    RobustReader reader(std::move(read), UncachedProbe(source, path), unitBytes, endByte, stop, path,
                        UncachedRead(source, path), std::move(cached));
    // The constructor took the installed gate, which need not be the source given here, so it is
    // replaced and the device's unit learned again.
    reader.m_access.gate = std::move(source);
    reader.m_access.LearnDeviceUnit();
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
    CachedFn cached;
    // Decided once, by the gate installed now, whereas the functions themselves ask the gate of
    // the moment at each call. A reader made while path had no cache keeps no way past one.
    if (CurrentSectorSource()->ReadsThroughCache(path)) {
        pastCache = [path](quint64 offset, void *buffer, size_t count) {
            return CurrentSectorSource()->ReadUncached(path, offset, buffer, count);
        };
        cached = [path](quint64 offset, size_t count) {
            return CurrentSectorSource()->CachedBytes(path, offset, count);
        };
    }
    // Own knowledge is had by hiding the path from the constructor, which then finds no shared
    // watch; the path is filled in afterwards.
    RobustReader reader(std::move(read), std::move(probe), unitBytes, endByte, stop,
                        knowledge == Knowledge::Shared ? path : QString(), std::move(pastCache),
                        std::move(cached));
    if (knowledge == Knowledge::Own)
        reader.m_access.path = path; // its medium is told apart all the same
    reader.m_access.gate = CurrentSectorSource();
    reader.m_access.LearnDeviceUnit();
    return reader;
}

// The bytes read are thrown away; only the count matters, and AskAfresh takes 0 or less as no
// answer. Each call has its own buffer, so probes from several threads do not meet in it.
RobustReader::ProbeFn RobustReader::UncachedProbe(std::shared_ptr<SectorSource> source, const QString &path)
{
    if (!source)
        return {};
    return [source, path](quint64 offset) {
        std::vector<unsigned char> bytes(SourceAccess::ProbeBytes);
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

RobustReader::Result RobustReader::Read(quint64 offset, void *buffer, size_t length, const UnreadFn &unread,
                                        Ask ask) const
{
    return ReadRange(offset, buffer, length, unread, false, ask);
}

RobustReader::Result RobustReader::ReadOnce(quint64 offset, void *buffer, size_t length, const UnreadFn &unread,
                                            Ask ask) const
{
    return ReadRange(offset, buffer, length, unread, true, ask);
}

RobustReader::Result RobustReader::ReadRange(quint64 offset, void *buffer, size_t length, const UnreadFn &unread,
                                             bool once, Ask ask) const
{
    const bool pastCache = ask == Ask::PastCache;
    // The two choices, split or one request and through or past the cache, become one of four
    // modes, the only thing in which Read and ReadOnce differ from here on.
    const RangeWalk::Split split = once ? (pastCache ? RangeWalk::Split::NoPastCache : RangeWalk::Split::No)
                                        : (pastCache ? RangeWalk::Split::YesPastCache : RangeWalk::Split::Yes);
    return RangeWalk(m_access, offset, static_cast<unsigned char *>(buffer), unread, split).Read(length);
}

bool RobustReader::KnownToFail(quint64 offset, quint64 length) const
{
    if (length == 0)
        return false;
    // Brings the watch up to the current piece of work first, so that failures of a medium since
    // replaced are not reported.
    m_access.EnterWork();
    // The end stops at the highest offset instead of wrapping: 100 bytes below 2^64, a length of
    // 200 ends at 2^64 - 1. A wrapped end would lie before the start.
    const quint64 end = offset > ~quint64(0) - length ? ~quint64(0) : offset + length;
    return m_access.watch->failures.Touches(offset, end);
}

bool RobustReader::SourceAnswers() const
{
    return SourceJudge(m_access).Judge(m_access.watch->lastFailed.load(std::memory_order_relaxed));
}

bool RobustReader::SourceLost() const
{
    return m_access.watch->LostNow();
}

// Does nothing once the source is judged lost: one good read from elsewhere does not lift that
// judgement; BeginNewWork or AskAfresh does.
void RobustReader::TellReadWell(quint64 offset) const
{
    if (!SourceLost())
        SourceJudge(m_access).NoteGoodUnit(offset, false);
}

bool RobustReader::TellReadFailed(quint64 offset, quint64 length) const
{
    if (SourceLost())
        return true;
    // The failure is counted and its place noted before the judgement, so that this read weighs in
    // it too. Judge tells whether the source answers, hence the negation at the end.
    const SourceJudge judge(m_access);
    judge.CountFailedRead(length);
    judge.NoteFailedRead(offset);
    m_access.NoteFailedPlace(offset, offset + length);
    // Nothing came: judged as a read of this reader of which nothing came.
    return !judge.Judge(offset);
}

void RobustReader::BeginNewWork()
{
    SourceWatch::BeginNewWork();
}

bool RobustReader::AskAfresh(const QString &sourcePath, const ProbeFn &probe)
{
    const std::shared_ptr<SourceWatch> watch = SourceWatch::Known(sourcePath);
    if (!watch)
        return true; // nothing judged of it
    quint64 work = SourceWatch::CurrentWork();
    // The loss is stored as the number of the piece of work it was judged in, so a judgement from
    // earlier work no longer holds and needs no probe.
    if (watch->lostInWork.load(std::memory_order_relaxed) != work)
        return true;
    if (!probe)
        return false;
    // Asks where the source last read well, rounded down to a whole probe: were ProbeBytes 512, a
    // last good place of 1300 would be asked at 1024. Another place might be bad on a source that
    // does answer.
    const quint64 last = watch->good.Last();
    const quint64 bytes = SourceAccess::ProbeBytes;
    if (probe(last == GoodPlaces::None ? 0 : last / bytes * bytes) <= 0)
        return false;
    // It answers: the failures that led to the judgement no longer count.
    watch->unreadSinceProbe.store(0, std::memory_order_relaxed);
    watch->failedReadsSinceProbe.store(0, std::memory_order_relaxed);
    watch->failedUnitsInRow.store(0, std::memory_order_relaxed);
    watch->unitProbeGap.store(ProbeAfterFailedUnits, std::memory_order_relaxed);
    // Nor do the places that failed while it was away.
    watch->failures.Clear();
    // Lifts the loss only if it is still the one seen above; a judgement stored by another thread
    // for a later piece of work stays.
    watch->lostInWork.compare_exchange_strong(work, 0, std::memory_order_relaxed);
    return true;
}

// SetSectorSource calls this with its mutex held, so nothing reached from here may ask for
// CurrentSectorSource.
void RobustReader::ForgetSources()
{
    SourceWatch::ForgetAll();
}
