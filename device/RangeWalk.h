#pragma once

#include "device/KnownFailures.h"
#include "device/ReadAheadStreams.h"
#include "device/RobustReader.h"
#include "device/SourceJudge.h"

#include <QtGlobal>

struct SourceAccess;

// The walk over one request of a robust read (RobustReader::Read and
// ReadOnce): from the request's start to its end, each stretch is
// - left as zeros where it is known to have failed (a unit, or for a
//   ReadOnce a stretch), or where a ReadOnce already failed;
// - asked past the cache unit by unit where it lies in or beside what
//   failed through the cache;
// - else asked in one request (or in pieces), through the cache or past it;
//   where that fails, what came before the failure is kept, and the rest
//   is split past the cache unit by unit, or for a ReadOnce left unasked.
// Between requests a stop request ends the walk, and a source judged lost
// (by this walk or another reader of it) ends it with the rest unasked.
class RangeWalk
{
public:
    using Result = RobustReader::Result;

    // How the request is read, and what is done where it fails.
    enum class Split {
        Yes,          // through the cache; a failure is split past it
        YesPastCache, // past the cache in pieces (a found file's data); a piece that fails is split
        No,           // through the cache, never split (ReadOnce)
        NoPastCache   // past the cache, never split
    };

    RangeWalk(const SourceAccess &access, quint64 offset, unsigned char *out, const RobustReader::UnreadFn &unread,
              Split split);

    // Fills length bytes from the offset (zeros where nothing came).
    Result Read(quint64 length);

    // The most a request asks at once where it goes in pieces.
    static constexpr quint64 PieceBytes = RobustReader::PastCachePieceBytes;
    // Reads shorter than this are small: read ahead of where nothing else
    // reads ahead of them.
    static constexpr quint64 ReadAheadBytes = ReadAheadStreams::AheadBytes;

private:
    using Known = KnownFailures::Known;

    // Before the walk: the bounds, a source judged lost, one without a read.
    // False when the read is done.
    bool Begin(quint64 length);
    // Whether small reads of this walk are read ahead of.
    bool ReadsAhead() const;
    // A small read: true when it was served whole from what was read ahead
    // of it (read now, when it follows a stream of reads).
    bool ServeAhead();
    // The stretch [from, to) read ahead of a stream's read: true when the
    // read was served from it.
    bool ReadAheadFrom(quint64 from, quint64 to, const ReadAheadStreams::Place &place);
    // The walk itself, and what ends it.
    void Walk();
    Result Finish();

    // [m_pos, upTo) as what is known of it says.
    void LeaveUnasked(Known known, quint64 upTo);
    void AskBesideFailure(quint64 upTo);
    void AskRequest(quint64 upTo);
    // A request of count bytes at m_pos failed (readWell: the bytes before
    // the failure, where known).
    void AfterFailedRequest(quint64 upTo, quint64 count, quint64 readWell);
    bool FailedInsideOneSector(quint64 count);
    // What came whole before the failure: kept; where the failure lies.
    quint64 KeepBeforeFailure(quint64 count, quint64 readWell);
    bool AskRestPastCache(quint64 failedAt, quint64 readWell);
    void LeaveRestOfOnce(quint64 failedAt, quint64 failedEnd);
    bool LeavePlacedUnit(quint64 *failedAt, quint64 upTo);

    // The split of [from, end) past the cache, from a failure at `from`:
    // each unit once up to atLeast, then up to the first page boundary after
    // a page whose units all read. Where it stopped.
    quint64 SplitPastCache(quint64 from, quint64 end, quint64 atLeast);
    // Asks one unit past the cache (or as read, where there is no cache);
    // false when it failed or came short.
    bool AskUnit(quint64 at, quint64 piece);

    // [from, to) stays zero; failedUnits: of them, units that failed.
    void Leave(quint64 from, quint64 to, quint64 failedUnits);
    unsigned char *At(quint64 at) const { return m_out + (at - m_offset); }
    bool Ended() const { return m_lost || m_r.SourceEnded || m_r.Stopped; }

    const SourceAccess &m_access;
    const SourceJudge m_judge;
    const quint64 m_offset;
    unsigned char *const m_out;
    const RobustReader::UnreadFn &m_unread;
    const Split m_split;
    const bool m_once; // never split: a ReadOnce
    bool m_inPieces;   // requests are asked in pieces
    bool m_cached = false; // a found file's data the cache holds whole: read through it
    Result m_r;
    quint64 m_end = 0;
    quint64 m_pos = 0;
    bool m_lost = false;          // the source was judged lost during the read
    bool m_done = false;          // nothing more is asked
    bool m_onceFailed = false;    // a ReadOnce asks nothing more after a failure
    bool m_restPastCache = false; // requests go past the cache from here on
};
