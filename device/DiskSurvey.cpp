/*
 * Runs each disk listing on a detached thread and hands its outcome to waiting loads through
 * shared records guarded by one mutex. Ask registers a record and starts its thread; Finish
 * publishes the result and wakes the waiters on the one condition variable. A listing is kept as
 * late when GiveUp reached it before it was done. Forget moves a generation number on, so that
 * listings begun earlier end without touching the maps.
 */
#include "device/DiskSurvey.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace {

// How often a wait looks at its stop flag.
constexpr std::chrono::milliseconds StopLookGap{20};

// The listing whose work runs on this thread, if any.
thread_local DiskSurvey::Listing *t_listing = nullptr;

} // namespace

DiskSurvey &DiskSurvey::Instance()
{
    // Never destroyed: listing threads may still use it while the process ends.
    static DiskSurvey *survey = new DiskSurvey;
    return *survey;
}

DiskSurvey::ListingRef DiskSurvey::Ask(const QString &mediumKey, const QString &diskName, Work work)
{
    ListingRef listing;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The look-up and the insertion below share one lock, so two loads asking at once for the
        // same medium cannot both start a thread.
        if (const ListingRef running = m_running.value(mediumKey))
            return running;
        // Taking removes the record whatever its age: one done 59 seconds ago is handed out, one
        // done 60 seconds ago is dropped here and a new listing starts.
        if (const ListingRef late = m_late.take(mediumKey); late && Clock::now() - late->DoneAt < LateListingLife)
            return late;
        listing = std::make_shared<Listing>();
        listing->MediumKey = mediumKey;
        listing->DiskName = diskName;
        listing->ToDo = std::move(work);
        listing->Generation = m_generation;
        m_running.insert(mediumKey, listing);
        // Counted apart from m_running, because Forget empties that map while the threads go on.
        ++m_underWay;
    }
    // Registered at each start, so that it runs before the exit handlers of
    // everything the listing may use that was made before it began.
    on_exit(&DiskSurvey::EndAtExit, this);
    std::thread([this, listing] {
        Work work;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            work = std::move(listing->ToDo);
        }
        t_listing = listing.get();
        DiskListing result = work();
        t_listing = nullptr;
        work = nullptr; // what the work holds (the disk services) goes before the listing is told done
        Finish(listing, std::move(result));
    }).detach();
    return listing;
}

void DiskSurvey::Finish(const ListingRef &listing, DiskListing result)
{
    std::function<void(const QString &)> tell;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listing->Result = std::move(result);
        listing->Done = true;
        listing->DoneAt = Clock::now();
        --m_underWay;
        // After a Forget the result still reaches whoever holds the record, but neither the maps
        // nor the late handler hear of it.
        if (listing->Generation == m_generation) {
            if (m_running.value(listing->MediumKey) == listing)
                m_running.remove(listing->MediumKey);
            m_last.insert(listing->MediumKey, listing->Result);
            if (listing->GivenUp) {
                m_late.insert(listing->MediumKey, listing);
                // Copied under the lock and called after it is released, so a handler that calls
                // back into the survey does not block on m_mutex.
                tell = m_lateHandler;
            }
        }
    }
    m_changed.notify_all();
    if (tell)
        tell(listing->DiskName);
}

void DiskSurvey::NoteReadFailed()
{
    if (!t_listing)
        return;
    DiskSurvey &survey = Instance();
    {
        std::lock_guard<std::mutex> lock(survey.m_mutex);
        t_listing->ReadFailed = true;
    }
    survey.m_changed.notify_all();
}

bool DiskSurvey::WaitOver(const QList<ListingRef> &listings, bool pastDeadline, bool failingToo)
{
    for (const ListingRef &listing : listings) {
        if (!listing || listing->Done)
            continue;
        // Before the deadline each unfinished listing holds the wait; past it, only one with a
        // failed read does, and only with failingToo.
        if (!pastDeadline || (failingToo && listing->ReadFailed))
            return false;
    }
    return true;
}

void DiskSurvey::WaitFor(const QList<ListingRef> &listings, std::optional<Clock::time_point> deadline,
                         const std::atomic<bool> *stop, bool failingToo)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        const bool pastDeadline = deadline && now >= *deadline;
        if (WaitOver(listings, pastDeadline, failingToo) || (stop && stop->load()))
            return;
        Clock::time_point until = Clock::time_point::max();
        if (stop)
            until = now + StopLookGap;
        // A deadline already passed is no wake-up time: wait_until would return at once and the
        // loop would spin while failing listings are still awaited.
        if (deadline && !pastDeadline)
            until = std::min(until, *deadline);
        if (until == Clock::time_point::max())
            m_changed.wait(lock);
        else
            m_changed.wait_until(lock, until);
    }
}

std::optional<DiskListing> DiskSurvey::Result(const ListingRef &listing) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!listing->Done)
        return std::nullopt;
    return listing->Result;
}

void DiskSurvey::GiveUp(const ListingRef &listing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A listing that came in just before this is not marked, since its result can already be had
    // from Result.
    if (!listing->Done)
        listing->GivenUp = true;
}

std::optional<DiskListing> DiskSurvey::LastListing(const QString &mediumKey) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto last = m_last.constFind(mediumKey);
    if (last == m_last.constEnd())
        return std::nullopt;
    return *last;
}

void DiskSurvey::SetLateHandler(std::function<void(const QString &)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lateHandler = std::move(handler);
}

bool DiskSurvey::Idle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_underWay == 0;
}

bool DiskSurvey::WaitUntilIdle(int milliseconds) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_underWay == 0; });
}

void DiskSurvey::Forget()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_underWay stays as it is, so Idle still counts the forgotten listings until their threads
    // reach Finish.
    ++m_generation;
    m_running.clear();
    m_late.clear();
    m_last.clear();
}

void DiskSurvey::EndAtExit(int status, void *survey)
{
    const auto *self = static_cast<const DiskSurvey *>(survey);
    if (self->Idle())
        return;
    // A listing still reads a disk that does not answer: what is left to
    // destroy may be in its use, so the process ends here.
    std::fflush(nullptr);
    // _exit runs no further exit handlers and flushes no stdio buffers, so the flush has to come
    // first.
    _exit(status);
}
