#pragma once

// A read gate over another that holds reads: a read of a chosen byte range
// of a path waits inside the gate until the test lets it go, so that a test
// acts at a known moment while a worker is inside that read (no timing
// involved). Everything else goes straight to the gate beneath.

#include "platform/SectorSource.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QWaitCondition>

#include <memory>

class RangeHeldSectorSource : public SectorSource
{
public:
    explicit RangeHeldSectorSource(std::shared_ptr<SectorSource> inner) : m_inner(std::move(inner)) {}
    ~RangeHeldSectorSource() override { Release(); }

    // From now on a read (through the cache or past it) that touches
    // [offset, offset + length) of path waits until Release.
    void Hold(const QString &path, quint64 offset, quint64 length)
    {
        QMutexLocker lock(&m_mutex);
        m_path = path;
        m_offset = offset;
        m_length = length;
        m_holding = true;
    }
    // Lets every read go, now and later.
    void Release()
    {
        QMutexLocker lock(&m_mutex);
        m_holding = false;
        m_changed.wakeAll();
    }
    // Waits until a read is held (false when none came within ms).
    bool WaitUntilHeld(int ms = 120000)
    {
        QMutexLocker lock(&m_mutex);
        const QDeadlineTimer deadline(ms);
        while (m_waiting == 0)
            if (!m_changed.wait(&m_mutex, deadline))
                return m_waiting > 0;
        return true;
    }
    // Reads held so far (each counted once).
    int HeldReads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_held;
    }

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        Wait(path, offset, count);
        return m_inner->ReadAt(path, offset, buffer, count);
    }
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        Wait(path, offset, count);
        return m_inner->ReadUncached(path, offset, buffer, count);
    }
    bool FindData(const QString &path, quint64 offset, quint64 *dataStart, quint64 *dataEnd) override
    {
        return m_inner->FindData(path, offset, dataStart, dataEnd);
    }
    bool ReadsThroughCache(const QString &path) override { return m_inner->ReadsThroughCache(path); }
    bool IdentifyMedium(const QString &path, SourceMedium *medium) override
    {
        return m_inner->IdentifyMedium(path, medium);
    }
    void Forget(const QString &path) override { m_inner->Forget(path); }

private:
    void Wait(const QString &path, quint64 offset, size_t count)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_holding || path != m_path || count == 0 || offset >= m_offset + m_length
            || offset + count <= m_offset)
            return;
        ++m_waiting;
        ++m_held;
        m_changed.wakeAll();
        while (m_holding)
            m_changed.wait(&m_mutex);
        --m_waiting;
    }

    std::shared_ptr<SectorSource> m_inner;
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_holding = false;
    QString m_path;
    quint64 m_offset = 0;
    quint64 m_length = 0;
    int m_waiting = 0;
    int m_held = 0;
};
