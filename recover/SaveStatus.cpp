/*
 * Keeps one snapshot behind a mutex: each change and its serial step happen under the same lock,
 * and Take copies the whole, so a reader gets fields that belong together.
 */
#include "recover/SaveStatus.h"

void SaveStatus::Start()
{
    QMutexLocker lock(&m_lock);
    // The serial outlives the reset: after 41 the new save starts at 42, so a reader comparing
    // serials notices it.
    const quint64 serial = m_now.Serial;
    m_now = Snapshot();
    m_now.Serial = serial + 1;
    m_now.Now = Stage::Saving;
}

void SaveStatus::FileNamed(const QString &name)
{
    QMutexLocker lock(&m_lock);
    m_now.Name = name;
    ++m_now.Serial;
}

void SaveStatus::FileStarted(const QString &folder)
{
    QMutexLocker lock(&m_lock);
    if (m_now.Folder != folder)
        m_now.Folder = folder;
    m_now.Percent = 0;
    ++m_now.Serial;
}

void SaveStatus::Progress(int percent)
{
    QMutexLocker lock(&m_lock);
    m_now.Percent = qBound(0, percent, 100);
    ++m_now.Serial;
}

void SaveStatus::FileFinished(quint32 saved)
{
    QMutexLocker lock(&m_lock);
    m_now.Saved = saved;
    m_now.Percent = 100;
    ++m_now.Serial;
}

void SaveStatus::Updating(quint64 entries)
{
    QMutexLocker lock(&m_lock);
    m_now.Now = Stage::Updating;
    m_now.EntriesToUpdate = entries;
    m_now.EntriesUpdated = 0;
    ++m_now.Serial;
}

void SaveStatus::Updated(quint64 done)
{
    QMutexLocker lock(&m_lock);
    // Capped at the announced total, so 12 of 10 is kept as 10.
    m_now.EntriesUpdated = qMin(done, m_now.EntriesToUpdate);
    ++m_now.Serial;
}

SaveStatus::Snapshot SaveStatus::Take() const
{
    QMutexLocker lock(&m_lock);
    return m_now;
}
