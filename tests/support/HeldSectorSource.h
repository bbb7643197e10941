#pragma once

// A read gate over another one that holds reads of chosen paths (every read,
// or those touching a chosen byte range) until the test lets them go: a disk
// whose reads hang (a card reader waiting for a time-out that may take
// minutes), or a worker caught inside one read at a known moment, with
// nothing left to timing.

#include "platform/SectorSource.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace testsupport {

class HeldSectorSource : public SectorSource
{
public:
    static constexpr std::chrono::seconds SafetyLimit{90};

    explicit HeldSectorSource(std::shared_ptr<SectorSource> inner) : m_inner(std::move(inner)) {}
    ~HeldSectorSource() override { LetGoAll(); }

    // Reads of path (of at least one byte, through the cache or past it)
    // that touch [offset, offset + length) wait from now on until
    // LetGo(path), or until SafetyLimit has passed since the hold began (a
    // test that fails must not hang its program). Opening it (a read of no
    // bytes) does not wait.
    void Hold(const QString &path, quint64 offset = 0, quint64 length = ~quint64(0))
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.insert(path, Held{std::chrono::steady_clock::now() + SafetyLimit, offset, length});
    }
    void LetGo(const QString &path)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held.remove(path);
        }
        m_changed.notify_all();
    }
    void LetGoAll()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held.clear();
        }
        m_changed.notify_all();
    }
    // Reads of path waiting now, and reads of path asked for in all.
    int Waiting(const QString &path) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting.value(path);
    }
    int Asked(const QString &path) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked.value(path);
    }
    // Waits up to `milliseconds` until `count` reads of path wait.
    bool WaitUntilWaiting(const QString &path, int count, int milliseconds) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return m_waiting.value(path) >= count; });
    }

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        if (count > 0)
            WaitWhileHeld(path, offset, count);
        return m_inner->ReadAt(path, offset, buffer, count);
    }
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        if (count > 0)
            WaitWhileHeld(path, offset, count);
        return m_inner->ReadUncached(path, offset, buffer, count);
    }
    bool ReadsThroughCache(const QString &path) override { return m_inner->ReadsThroughCache(path); }
    bool IdentifyMedium(const QString &path, SourceMedium *medium) override
    {
        return m_inner->IdentifyMedium(path, medium);
    }
    bool FindData(const QString &path, quint64 offset, quint64 *dataStart, quint64 *dataEnd) override
    {
        return m_inner->FindData(path, offset, dataStart, dataEnd);
    }
    void Forget(const QString &path) override { m_inner->Forget(path); }

private:
    struct Held
    {
        std::chrono::steady_clock::time_point until;
        quint64 offset;
        quint64 length;
    };

    void WaitWhileHeld(const QString &path, quint64 offset, size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_asked[path];
        const auto held = m_held.constFind(path);
        if (held == m_held.constEnd())
            return;
        const quint64 end =
            held->length > ~quint64(0) - held->offset ? ~quint64(0) : held->offset + held->length;
        if (offset >= end || offset + count <= held->offset)
            return;
        ++m_waiting[path];
        m_changed.notify_all();
        const auto until = held->until;
        if (!m_changed.wait_until(lock, until, [&] { return !m_held.contains(path); }))
            m_held.remove(path); // the safety limit: let go for good
        --m_waiting[path];
    }

    std::shared_ptr<SectorSource> m_inner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QHash<QString, Held> m_held;

    QHash<QString, int> m_waiting;
    QHash<QString, int> m_asked;
};

} // namespace testsupport
