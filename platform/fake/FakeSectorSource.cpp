#include "platform/fake/FakeSectorSource.h"

#include <QMutexLocker>

#include <cstring>

void FakeSectorSource::SetImage(const QString &path, const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    m_images.insert(path, bytes);
    m_media.insert(path, ++m_mediaSet);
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

bool FakeSectorSource::ReadsThroughCache(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    return m_pageCache.contains(path);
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
    return true;
}

void FakeSectorSource::DieAfterReads(const QString &path, int reads, AfterDeath after)
{
    QMutexLocker lock(&m_mutex);
    if (reads < 0) {
        m_dying.remove(path);
        return;
    }
    Dying dying;
    dying.readsLeft = reads;
    dying.cacheAnswers = after == AfterDeath::CachedPagesAnswer;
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

bool FakeSectorSource::FailsForDeath(const QString &path, quint64 offset, size_t count, bool uncached)
{
    const auto it = m_dying.find(path);
    if (it == m_dying.end())
        return false;
    Dying &d = *it;
    const quint64 first = offset / CachePageBytes;
    const quint64 last = (offset > ~quint64(0) - count ? ~quint64(0) : offset + count - 1) / CachePageBytes;
    if (!d.dead && !uncached) {
        if (d.readsLeft > 0) {
            --d.readsLeft;
            // What this read brings in stays cached (the image's own bounds
            // and bad ranges are judged by the read itself).
            for (quint64 page = first; page <= last; ++page)
                d.cachedPages.insert(page);
            return false;
        }
        d.dead = true;
    }
    if (!d.dead)
        return false;
    ++d.readsSinceDeath;
    if (uncached || !d.cacheAnswers)
        return true;
    for (quint64 page = first; page <= last; ++page)
        if (!d.cachedPages.contains(page))
            return true;
    return false;
}

qint64 FakeSectorSource::ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count)
{
    ++m_uncachedReads;
    {
        QMutexLocker lock(&m_mutex);
        if (m_cachedOnly.contains(path))
            return -1;
        if (count > 0 && FailsForDeath(path, offset, count, true))
            return -1;
    }
    return ReadImage(path, offset, buffer, count, false);
}

qint64 FakeSectorSource::ReadAt(const QString &path, quint64 offset, void *buffer, size_t count)
{
    if (count > 0) {
        ++m_reads; // a read of no bytes only asks whether the path opens
        QMutexLocker lock(&m_mutex);
        if (FailsForDeath(path, offset, count, false))
            return -1;
    }
    return ReadImage(path, offset, buffer, count, true);
}

qint64 FakeSectorSource::ReadImage(const QString &path, quint64 offset, void *buffer, size_t count,
                                   bool throughCache)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_images.constFind(path);
    if (it == m_images.constEnd())
        return -1;
    const QByteArray &image = *it;
    const quint64 size = quint64(image.size());
    if (count == 0 || offset >= size)
        return 0;
    const quint64 n = qMin<quint64>(count, size - offset);
    // Through a page cache, the read fails as the pages it touches do.
    quint64 first = offset;
    quint64 end = offset + n;
    if (throughCache && m_pageCache.contains(path)) {
        first = first / CachePageBytes * CachePageBytes;
        end = (end + CachePageBytes - 1) / CachePageBytes * CachePageBytes;
    }
    for (const Range &bad : m_unreadable.value(path)) {
        if (first < bad.offset + bad.length && bad.offset < end)
            return -1;
    }
    std::memcpy(buffer, image.constData() + offset, size_t(n));
    return qint64(n);
}
