#pragma once

#include "device/GoodPlaces.h"
#include "device/KnownFailures.h"
#include "platform/SectorSource.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

// What is known of one source, shared by the readers made for its path:
// the places that failed and those that read well, the run of failures
// since the source was last judged, the piece of work it was judged lost in,
// and the medium all of that was learnt from. A reader made without a path
// has one of its own.
//
// The places belong to one medium: where the gate tells media apart
// (SectorSource::IdentifyMedium), they are forgotten when another medium is
// found at the path (a card changed in its reader, one of another size).
class SourceWatch
{
public:
    static constexpr quint64 NoOffset = ~quint64(0);

    SourceWatch();

    // The watch of path, made at its first use; one of its own for an empty
    // path. Known: the watch of path where one was made, else null.
    static std::shared_ptr<SourceWatch> Of(const QString &path);
    static std::shared_ptr<SourceWatch> Known(const QString &path);
    // Forgets every path's watch; readers made before keep theirs.
    static void ForgetAll();

    // The piece of work under way (a scan, a save): a source judged lost
    // stays lost within it.
    static quint64 CurrentWork();
    static void BeginNewWork();

    // Whether a reader judged the source lost in the piece of work under way.
    bool LostNow() const { return lostInWork.load(std::memory_order_relaxed) == CurrentWork(); }
    void MarkLost() { lostInWork.store(CurrentWork(), std::memory_order_relaxed); }

    // The first read of a piece of work with what failed in an earlier
    // one: forgotten where the source was judged lost then, or where
    // another medium is at the path now (looked at through gate, once in
    // each piece of work, before it notes a failure).
    void EnterWork(SectorSource *gate, const QString &path);
    // Looks at the medium through gate once in the piece of work under way.
    void CheckMediumOnce(SectorSource *gate, const QString &path);
    // Looks at the medium at path: what is known of the places, and what
    // was read ahead, is forgotten when it was learnt from another.
    void CheckMedium(SectorSource *gate, const QString &path);
    // Counted up when another medium is found at the path: what was read
    // ahead from the one before is not served.
    quint64 MediumGeneration() const { return m_mediumGeneration.load(std::memory_order_relaxed); }

    KnownFailures failures;
    GoodPlaces good;

    // The run of failures since the last judgement.
    std::atomic<quint64> unreadSinceProbe{0};
    std::atomic<quint32> failedReadsSinceProbe{0};
    std::atomic<quint32> failedUnitsInRow{0}; // since a unit read well past the cache or the last probe
    std::atomic<quint32> unitProbeGap;        // failed units in a row that bring the next judgement
    std::atomic<quint64> lastFailed{NoOffset}; // where the last read that failed in part began
    std::atomic<quint64> lostInWork{0};        // the piece of work it was judged lost in; 0: never

    // Held by the reader judging the source: the others wait for its word
    // instead of asking the medium more meanwhile (on a medium that died,
    // each of their reads fails as slowly as a probe).
    QRecursiveMutex judgeMutex;
    std::atomic<bool> judging{false};
    // Held while a unit is asked past the cache, so that a unit another
    // reader failed meanwhile is not asked again.
    QMutex askMutex;

private:
    std::atomic<quint64> m_mediumCheckedInWork{0}; // the piece of work the medium was last looked at in
    std::atomic<quint64> m_mediumGeneration{0};
    QMutex m_mediumMutex; // guards what follows
    bool m_mediumKnown = false; // m_medium: the one the places were learnt from
    SourceMedium m_medium;
};
