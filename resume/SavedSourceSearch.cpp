/*
 * Runs the look for a saved scan's source on a thread of its own. Look stores a numbered request
 * and starts a run if none is active; the run takes requests until none is pending, leaves each
 * outcome for LastOutcome and emits Searched with its ticket. Requests, outcome and running flag
 * are exchanged under one mutex.
 */
#include "resume/SavedSourceSearch.h"

#include "device/MediumIdentityProbe.h"

#include <QHash>

#include <memory>

SavedSourceSearch::SavedSourceSearch(QObject *parent) : QThread(parent) {}

SavedSourceSearch::~SavedSourceSearch()
{
    // The flag is tested only between searches, so wait() lasts until a search in progress has
    // finished.
    m_ending = true;
    wait();
}

quint64 SavedSourceSearch::Look(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                const SavedScanSource::IdentityFn &identityOf)
{
    QMutexLocker lock(&m_mutex);
    // There is one slot, not a queue: if requests 2 and 3 arrive while 1 is searched, 3 replaces
    // 2, and ticket 2 never gets a Searched signal.
    m_request = {saved, devices, identityOf ? identityOf : SavedScanSource::IdentityFn(&MediumIdentityProbe::Read),
                 ++m_tickets};
    m_pending = true;
    if (!m_running) {
        m_running = true;
        lock.unlock();
        // start() does nothing on a thread that is still running, which would leave this request
        // pending with no run to take it.
        wait(); // a run that took its last request may still be on its way out
        start(QThread::LowPriority);
    }
    return m_request.Ticket;
}

SavedSourceSearch::Outcome SavedSourceSearch::LastOutcome() const
{
    QMutexLocker lock(&m_mutex);
    return m_outcome;
}

namespace {

// Each device's identity read once for both the look and the reason given
// when it fails: a failing card is not asked twice.
SavedScanSource::IdentityFn ReadOnce(const SavedScanSource::IdentityFn &read)
{
    // Keyed by record address, so the cache must not outlive the device list that keeps the
    // records alive.
    auto known = std::make_shared<QHash<const VOLUMEINFO *, MediumIdentity>>();
    return [known, read](const VOLUMEINFO &record) {
        const auto it = known->constFind(&record);
        if (it != known->constEnd())
            return *it;
        const MediumIdentity id = read ? read(record) : MediumIdentity();
        known->insert(&record, id);
        return id;
    };
}

} // namespace

SavedSourceSearch::Outcome SavedSourceSearch::Search(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                                     const SavedScanSource::IdentityFn &read)
{
    const SavedScanSource::IdentityFn identityOf = ReadOnce(read);
    Outcome out;
    if (SavedScanSource::IsImageSource(saved)) {
        out.Present = SavedScanSource::IsValidImageFile(saved.DevicePath);
    } else {
        out.Look = SavedScanSource::Look(saved, devices, identityOf);
        out.Present = out.Look.Found != nullptr;
    }
    if (!out.Present)
        out.Why = SavedScanSource::WhatDidNotMatch(saved, devices, identityOf);
    return out;
}

void SavedSourceSearch::run()
{
    while (!m_ending) {
        Request request;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_pending) {
                // Cleared under the same lock that found nothing pending, so a later Look sees it
                // and starts a new run.
                m_running = false;
                return;
            }
            request = m_request;
            m_pending = false;
        }
        Outcome outcome = Search(request.Saved, request.Devices, request.IdentityOf);
        outcome.Ticket = request.Ticket;
        {
            QMutexLocker lock(&m_mutex);
            m_outcome = outcome;
        }
        // Emitted after unlocking, so a directly connected slot can call LastOutcome without
        // deadlock.
        emit Searched(request.Ticket);
    }
    QMutexLocker lock(&m_mutex);
    m_running = false;
}
