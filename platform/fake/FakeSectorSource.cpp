#include "platform/fake/FakeSectorSource.h"

#include <QMutexLocker>

#include <cstring>

void FakeSectorSource::SetImage(const QString &path, const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    m_images.insert(path, bytes);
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

qint64 FakeSectorSource::ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count)
{
    ++m_uncachedReads;
    {
        QMutexLocker lock(&m_mutex);
        if (m_cachedOnly.contains(path))
            return -1;
    }
    return ReadImage(path, offset, buffer, count);
}

qint64 FakeSectorSource::ReadAt(const QString &path, quint64 offset, void *buffer, size_t count)
{
    if (count > 0)
        ++m_reads; // a read of no bytes only asks whether the path opens
    return ReadImage(path, offset, buffer, count);
}

qint64 FakeSectorSource::ReadImage(const QString &path, quint64 offset, void *buffer, size_t count)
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
    for (const Range &bad : m_unreadable.value(path)) {
        if (offset < bad.offset + bad.length && bad.offset < offset + n)
            return -1;
    }
    std::memcpy(buffer, image.constData() + offset, size_t(n));
    return qint64(n);
}
