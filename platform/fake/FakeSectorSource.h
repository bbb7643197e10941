#pragma once

#include "platform/SectorSource.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>

// In-memory devices for tests: each path serves a byte array; chosen byte
// ranges can be made unreadable (a read that touches one fails with -1) and
// a path can be made unopenable.
class FakeSectorSource : public SectorSource
{
public:
    void SetImage(const QString &path, const QByteArray &bytes);
    // A read that overlaps [offset, offset + length) of path fails.
    void AddUnreadable(const QString &path, quint64 offset, quint64 length);
    void RemoveImage(const QString &path);
    // Reads of path past the cache fail: it answers from memory only (a
    // device that stopped responding while its pages stay cached).
    void SetCachedOnly(const QString &path, bool cachedOnly);

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override;
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override;

    // Reads of at least one byte made so far.
    int ReadCount() const { return m_reads.load(); }
    // Reads past the cache made so far.
    int UncachedReadCount() const { return m_uncachedReads.load(); }

private:
    struct Range
    {
        quint64 offset;
        quint64 length;
    };
    qint64 ReadImage(const QString &path, quint64 offset, void *buffer, size_t count);

    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_images;
    QHash<QString, QList<Range>> m_unreadable;
    QSet<QString> m_cachedOnly;
    std::atomic<int> m_reads{0};
    std::atomic<int> m_uncachedReads{0};
};
