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

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override;

    // Reads of at least one byte made so far.
    int ReadCount() const { return m_reads.load(); }

private:
    struct Range
    {
        quint64 offset;
        quint64 length;
    };
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_images;
    QHash<QString, QList<Range>> m_unreadable;
    std::atomic<int> m_reads{0};
};
