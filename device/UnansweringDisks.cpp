/*
 * Keeps two records of disks by name: those found silent, with the medium they held then, and
 * those attached anew. An anew mark overrides a silent entry in both queries until TakeAskAfresh
 * consumes it. One mutex guards both, taken in each method.
 */
#include "device/UnansweringDisks.h"

#include <QMutexLocker>

UnansweringDisks &UnansweringDisks::Instance()
{
    // Never destroyed: a disk's listing may still use it while the process ends.
    static UnansweringDisks *disks = new UnansweringDisks;
    return *disks;
}

void UnansweringDisks::Note(const QString &disk, const QString &mediumKey)
{
    QMutexLocker lock(&m_mutex);
    // Leaves an anew mark standing, so a disk attached during a listing is still asked afresh next
    // time.
    m_silent.insert(disk, mediumKey);
}

bool UnansweringDisks::Silent(const QString &disk, const QString &mediumKey) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_silent.constFind(disk);
    return it != m_silent.constEnd() && *it == mediumKey && !m_anew.contains(disk);
}

bool UnansweringDisks::Silent(const QString &disk) const
{
    QMutexLocker lock(&m_mutex);
    return m_silent.contains(disk) && !m_anew.contains(disk);
}

void UnansweringDisks::AttachedAnew(const QString &disk)
{
    QMutexLocker lock(&m_mutex);
    m_silent.remove(disk);
    m_anew.insert(disk);
}

bool UnansweringDisks::TakeAskAfresh(const QString &disk, const QString &mediumKey)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_silent.constFind(disk);
    const bool otherMedium = it != m_silent.constEnd() && *it != mediumKey;
    if (otherMedium)
        m_silent.remove(disk);
    // The removal comes first: behind a true otherMedium it would be skipped, and the mark would
    // bring a second fresh asking.
    return m_anew.remove(disk) || otherMedium;
}

void UnansweringDisks::Forget(const QString &disk)
{
    QMutexLocker lock(&m_mutex);
    m_silent.remove(disk);
}

void UnansweringDisks::ForgetAll()
{
    QMutexLocker lock(&m_mutex);
    m_silent.clear();
    m_anew.clear();
}
