/*
 * Serves reads from in-memory images as a disk would, with or without a page cache in front. A
 * read passes FailsForDeath, which decides whether a dying medium ends it, then ReadImage, which
 * copies the bytes or finds the first that fails; failures go to NoteFailed. Settings by path sit
 * under one mutex, while the read counters are atomic. The mutex is not recursive: the read
 * methods hold it around FailsForDeath but must release it before ReadImage and NoteFailed, which
 * lock it themselves.
 */
#include "platform/fake/FakeSectorSource.h"

#include <QMutexLocker>

#include <cstring>

namespace {

// Media put in by any fake: each is told from every other, whichever fake
// serves it (a new fake at a path holds another medium).
std::atomic<quint64> g_mediaSet{0};

} // namespace

void FakeSectorSource::SetImage(const QString &path, const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    m_images.insert(path, bytes);
    // fetch_add returns the old value, so numbering starts at 1 and 0 is never a medium.
    m_media.insert(path, g_mediaSet.fetch_add(1) + 1);
    // Pages held from the former image must not count as cached for the new one. Unreadable ranges
    // and a death set for the path stay.
    m_heldPages.remove(path);
}

void FakeSectorSource::AddUnreadable(const QString &path, quint64 offset, quint64 length)
{
    QMutexLocker lock(&m_mutex);
    m_unreadable[path].append(Range{offset, length});
}

void FakeSectorSource::RemoveImage(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_images.remove(path);
    m_unreadable.remove(path);
}

void FakeSectorSource::SetCachedOnly(const QString &path, bool cachedOnly)
{
    QMutexLocker lock(&m_mutex);
    if (cachedOnly)
        m_cachedOnly.insert(path);
    else
        m_cachedOnly.remove(path);
}

void FakeSectorSource::SetPageCache(const QString &path, bool on)
{
    QMutexLocker lock(&m_mutex);
    if (on)
        m_pageCache.insert(path);
    else
        m_pageCache.remove(path);
}

void FakeSectorSource::SetTellsCachedPages(const QString &path, bool on)
{
    QMutexLocker lock(&m_mutex);
    if (on)
        m_tellsCached.insert(path);
    else
        m_tellsCached.remove(path);
}

bool FakeSectorSource::ReadsThroughCache(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    // The straight setting wins over a page cache set for the same path.
    return m_pageCache.contains(path) && !m_straight.contains(path);
}

void FakeSectorSource::SetStraightFromMedium(const QString &path, bool on)
{
    QMutexLocker lock(&m_mutex);
    if (on)
        m_straight.insert(path);
    else
        m_straight.remove(path);
}

bool FakeSectorSource::ReadsStraightFromMedium(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    return m_straight.contains(path);
}

bool FakeSectorSource::IdentifyMedium(const QString &path, SourceMedium *medium)
{
    if (!medium)
        return false;
    QMutexLocker lock(&m_mutex);
    *medium = SourceMedium();
    const auto it = m_images.constFind(path);
    if (it != m_images.constEnd()) {
        medium->Present = true;
        medium->Sequence = m_media.value(path);
        medium->Bytes = quint64(it->size());
    }
    // A path without an image is still an answer: true, with Present left as the default medium
    // has it.
    return true;
}

void FakeSectorSource::DieAfterReads(const QString &path, int reads, AfterDeath after, Counting counting)
{
    QMutexLocker lock(&m_mutex);
    if (reads < 0) {
        m_dying.remove(path);
        return;
    }
    // Starts from a fresh record, so a medium already dead lives again until its new count runs
    // out, and its counts since death return to 0.
    Dying dying;
    dying.readsLeft = reads;
    dying.cacheAnswers = after == AfterDeath::CachedPagesAnswer;
    dying.countsUncached = counting == Counting::EveryRead;
    m_dying.insert(path, dying);
}

bool FakeSectorSource::Died(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_dying.constFind(path);
    return it != m_dying.constEnd() && it->dead;
}

int FakeSectorSource::ReadsSinceDeath(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_dying.constFind(path);
    return it != m_dying.constEnd() ? it->readsSinceDeath : 0;
}

int FakeSectorSource::FailedReadsSinceDeath(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_dying.constFind(path);
    return it != m_dying.constEnd() ? it->failedSinceDeath : 0;
}

void FakeSectorSource::NoteFailed(const QString &path, bool uncached)
{
    ++(uncached ? m_failedUncachedReads : m_failedReads);
    QMutexLocker lock(&m_mutex);
    const auto it = m_dying.find(path);
    if (it != m_dying.end() && it->dead)
        ++it->failedSinceDeath;
}

bool FakeSectorSource::FailsForDeath(const QString &path, quint64 offset, size_t count, bool uncached,
                                     quint64 *readWell, bool straight)
{
    *readWell = 0;
    // A path with no death set costs nothing here and is left to ReadImage.
    const auto it = m_dying.find(path);
    if (it == m_dying.end())
        return false;
    Dying &d = *it;
    const quint64 first = offset / CachePageBytes;
    // The last page touched, held at the top of the range where offset + count would overflow.
    // Offset 4000 with count 200 ends at byte 4199, so first is 0 and last is 1. A count of 0
    // would wrap, hence the precondition.
    const quint64 last = (offset > ~quint64(0) - count ? ~quint64(0) : offset + count - 1) / CachePageBytes;
    // A read past the cache brings the death nearer only if asked to, but one of a straight path
    // does so in any case.
    if (!d.dead && (!uncached || d.countsUncached || straight)) {
        if (d.readsLeft > 0) {
            --d.readsLeft;
            // What a read through the cache brings in stays cached (the
            // image's own bounds and bad ranges are judged by the read itself).
            for (quint64 page = first; page <= last && !uncached && !straight; ++page)
                d.cachedPages.insert(page);
            return false;
        }
        // The read that finds no reads left is the first one after the death and goes on to be
        // judged as such. With readsLeft 2, two reads pass and the third dies.
        d.dead = true;
    }
    if (!d.dead)
        return false;
    ++d.readsSinceDeath;
    if (uncached || straight || !d.cacheAnswers)
        return true;
    for (quint64 page = first; page <= last; ++page) {
        // Stops at the first page not cached. A read of 8000 bytes at 1000 touches pages 0 to 2;
        // with only page 0 cached, readWell is 4096 - 1000 = 3096.
        if (!d.cachedPages.contains(page)) {
            *readWell = page == first ? 0 : page * CachePageBytes - offset;
            return true;
        }
    }
    return false;
}

void FakeSectorSource::SetUncachedUnit(const QString &path, quint32 bytes)
{
    QMutexLocker lock(&m_mutex);
    // A unit of 0 would make ReadImage divide by zero, so it becomes the default.
    m_uncachedUnits.insert(path, bytes ? bytes : 512);
}

quint32 FakeSectorSource::UncachedUnit(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    return m_uncachedUnits.value(path, 512);
}

qint64 FakeSectorSource::ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count)
{
    ++m_uncachedReads;
    quint64 readWell = 0;
    // -1 stands for not decided yet and -2 for already failed, which skips the image; the caller
    // sees -1 for either failure.
    qint64 n = -1;
    {
        QMutexLocker lock(&m_mutex);
        if (m_cachedOnly.contains(path) || (count > 0 && FailsForDeath(path, offset, count, true, &readWell)))
            n = -2;
    }
    if (n == -1)
        n = ReadImage(path, offset, buffer, count, false, &readWell);
    if (n < 0 && count > 0)
        NoteFailed(path, true);
    return n < 0 ? -1 : n;
}

qint64 FakeSectorSource::ReadAt(const QString &path, quint64 offset, void *buffer, size_t count)
{
    quint64 readWell = 0;
    return ReadUpToFailure(path, offset, buffer, count, &readWell);
}

qint64 FakeSectorSource::ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                                         quint64 *readWell)
{
    quint64 well = 0;
    // Callers may pass no readWell; the local then takes the figure, so the code below needs no
    // null test.
    quint64 &told = readWell ? *readWell : well;
    told = 0;
    bool straight = false;
    {
        QMutexLocker lock(&m_mutex);
        straight = m_straight.contains(path);
    }
    if (straight) {
        // As the medium answers a read past the cache; where it failed is
        // not told.
        if (count > 0)
            ++m_reads;
        bool died = false;
        {
            QMutexLocker lock(&m_mutex);
            died = count > 0 && FailsForDeath(path, offset, count, true, &told, true);
        }
        const qint64 n = died ? -1 : ReadImage(path, offset, buffer, count, false, &told);
        if (n < 0) {
            // Set last, because the calls above write their own figure into told.
            told = FailureNotPlaced;
            if (count > 0)
                NoteFailed(path, false);
        }
        return n;
    }
    if (count > 0) {
        ++m_reads; // a read of no bytes only asks whether the path opens
        quint64 beforeDeath = 0;
        bool died = false;
        {
            QMutexLocker lock(&m_mutex);
            died = FailsForDeath(path, offset, count, false, &beforeDeath);
        }
        if (died) {
            NoteFailed(path, false);
            // The cached pages before the first that is not still answer.
            quint64 cached = 0;
            // Fills the buffer with the part that was cached. If the image itself fails within
            // that part, told stays 0.
            if (beforeDeath > 0 && ReadImage(path, offset, buffer, size_t(beforeDeath), true, &cached) >= 0)
                told = beforeDeath;
            return -1;
        }
    }
    const qint64 n = ReadImage(path, offset, buffer, count, true, &told);
    if (n < 0 && count > 0)
        NoteFailed(path, false);
    return n;
}

qint64 FakeSectorSource::ReadImage(const QString &path, quint64 offset, void *buffer, size_t count,
                                   bool throughCache, quint64 *readWell)
{
    QMutexLocker lock(&m_mutex);
    *readWell = 0;
    auto it = m_images.constFind(path);
    if (it == m_images.constEnd())
        return -1;
    const QByteArray &image = *it;
    const quint64 size = quint64(image.size());
    // A read at or past the end gives 0 bytes, not a failure. With a count of 0 only the lookup
    // above matters, and the buffer is not touched.
    if (count == 0 || offset >= size)
        return 0;
    // A read across the end is cut short: 200 bytes at 900 of a 1000-byte image give 100.
    const quint64 n = qMin<quint64>(count, size - offset);
    // Through a page cache, the read fails as the pages it touches do; past
    // it, as the medium's blocks do where they are set.
    quint64 granule = 1;
    if (throughCache && m_pageCache.contains(path))
        granule = CachePageBytes;
    else if (!throughCache)
        granule = m_uncachedUnits.value(path, 1);
    // Widens the range to whole granules: 100 bytes at 5000 with 4096-byte pages become 4096 to
    // 8192, so a bad byte at 8000 fails the read though it was not asked for.
    const quint64 first = offset / granule * granule;
    const quint64 end = (offset + n + granule - 1) / granule * granule;
    // The first byte (or page, or block) that fails, if any.
    quint64 failsAt = ~quint64(0);
    for (const Range &bad : m_unreadable.value(path)) {
        // Both ranges are half-open, so one that merely ends where the other begins does not
        // overlap. The ranges are in no set order, hence the minimum over all of them.
        if (first < bad.offset + bad.length && bad.offset < end) {
            const quint64 at = qMax(bad.offset, first);
            failsAt = qMin(failsAt, at / granule * granule);
        }
    }
    const bool paged = throughCache && m_pageCache.contains(path);
    if (failsAt != ~quint64(0)) {
        // The failing granule may begin before offset, which leaves 0 good bytes. With a granule
        // of 1, offset 100 and a bad byte at 150, it is 50.
        const quint64 well = failsAt > offset ? failsAt - offset : 0;
        std::memcpy(buffer, image.constData() + offset, size_t(well));
        *readWell = well;
        // Pages before the failing one did arrive and stay held; the failing page does not.
        for (quint64 page = first; paged && page < failsAt; page += CachePageBytes)
            m_heldPages[path].insert(page);
        return -1;
    }
    std::memcpy(buffer, image.constData() + offset, size_t(n));
    for (quint64 page = first; paged && page < end; page += CachePageBytes)
        m_heldPages[path].insert(page);
    return qint64(n);
}

quint64 FakeSectorSource::CachedBytes(const QString &path, quint64 offset, size_t count)
{
    QMutexLocker lock(&m_mutex);
    if (!m_pageCache.contains(path) || !m_tellsCached.contains(path) || m_straight.contains(path) || count == 0)
        return 0;
    const QSet<quint64> held = m_heldPages.value(path);
    // Starts at the page that holds offset and is all or nothing: 4000 bytes at 5000 need the
    // pages at 4096 and 8192, and one missing gives 0.
    for (quint64 page = offset / CachePageBytes * CachePageBytes; page < offset + count; page += CachePageBytes)
        if (!held.contains(page))
            return 0;
    return count;
}
