#pragma once

#include "device/VOLUMEINFO.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// What one disk holds as a device load lists it: its record and its volumes,
// numbered within the listing (the disk's own DeviceNumber, its volumes'
// ParentNumber pointing at it).
struct DiskListing
{
    VOLUMEINFO Disk;
    QList<VOLUMEINFO> Volumes;
    bool Listed = true; // false: not a disk the list shows (a mounted disk image)
};

// Lists the disks for the device loads, each disk on a thread of its own, so
// that a disk whose reads are slow, or fail one time-out after another,
// holds up no other disk and no load: a load waits for the listings as long
// as it means to and shows what came; the slow disk's listing goes on behind
// it.
//
// A listing is asked for by what tells the medium apart (DiskCandidate::
// MediumKey). One under way for the same medium is shared by every load that
// asks, so a disk is never read twice at once for the list. One that comes
// in after every load that waited for it gave up is handed, once, to the next
// load that asks within a minute, and the late-listing handler is told of it
// (the program then makes a fresh list, which shows it without reading the
// disk again). The last listing of each medium is kept, for a load that
// cannot wait for a fresh one.
//
// Listings still under way when the program ends are not waited for: the
// process then ends at once, with its exit code, once the handlers that ran
// before its listings began are done (a read of a dying disk may wait
// minutes for its time-out). Thread-safe.
class DiskSurvey
{
public:
    using Work = std::function<DiskListing()>;
    using Clock = std::chrono::steady_clock;

    // One listing, under way or done.
    struct Listing
    {
        QString MediumKey;
        QString DiskName;
        Work ToDo;
        bool Done = false;
        bool GivenUp = false; // every load that waited for it stopped waiting
        bool ReadFailed = false; // a read of its disk failed (NoteReadFailed)
        DiskListing Result;
        Clock::time_point DoneAt;
        quint64 Generation = 0;
    };
    using ListingRef = std::shared_ptr<Listing>;

    static DiskSurvey &Instance();

    // The listing of the medium `mediumKey` (disk `diskName`): the one under
    // way for it, the one that came in late for it, or a new one running
    // `work` on a thread of its own.
    ListingRef Ask(const QString &mediumKey, const QString &diskName, Work work);
    // Waits until every listing is in, `deadline` has passed (none: no
    // limit) or *stop is set (looked at every few hundredths of a second).
    // failingToo: past the deadline, the listings whose disk failed a read
    // (NoteReadFailed) are waited for until they are in. A null listing is
    // none to wait for.
    void WaitFor(const QList<ListingRef> &listings, std::optional<Clock::time_point> deadline,
                 const std::atomic<bool> *stop = nullptr, bool failingToo = false);
    // Told by a listing's work, on the listing's own thread, that a read of
    // its disk failed (nothing happens on any other thread).
    static void NoteReadFailed();
    // The listing's result once it is in.
    std::optional<DiskListing> Result(const ListingRef &listing) const;
    // The load stopped waiting for the listing: when it comes in it is kept
    // for the next load and the late-listing handler is told.
    void GiveUp(const ListingRef &listing);
    // The last listing of the medium that came in, if any.
    std::optional<DiskListing> LastListing(const QString &mediumKey) const;

    // Told, on the listing's thread, the disk name of each listing that
    // came in late; none: nobody is told.
    void SetLateHandler(std::function<void(const QString &diskName)> handler);

    // Whether no listing is under way.
    bool Idle() const;
    // Waits up to `milliseconds` for that; true when it is so.
    bool WaitUntilIdle(int milliseconds) const;
    // Forgets every listing (another read gate serves the disks now): the
    // ones under way go on, but what they find is not kept.
    void Forget();

    // How long a listing that came in late is kept for the next load.
    static constexpr std::chrono::seconds LateListingLife{60};

private:
    DiskSurvey() = default;
    void Finish(const ListingRef &listing, DiskListing result);
    // Whether WaitFor may stop waiting (m_mutex held).
    static bool WaitOver(const QList<ListingRef> &listings, bool pastDeadline, bool failingToo);
    static void EndAtExit(int status, void *survey);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QHash<QString, ListingRef> m_running;
    QHash<QString, ListingRef> m_late;
    QHash<QString, DiskListing> m_last;
    std::function<void(const QString &)> m_lateHandler;
    int m_underWay = 0;
    quint64 m_generation = 1;
};
