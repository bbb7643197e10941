#pragma once

#include "device/ProbeRound.h"
#include "device/SourceAccess.h"
#include "device/SourceJudge.h"
#include "platform/SectorSource.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

// The one read of a source that fails in part, and the one judgement of
// whether the source still answers. Its parts, each with one job:
// - RangeWalk: the walk over one request. A range is asked for in one
//   request through the source's cache; where that fails, what came before
//   the failure is kept, and the rest is split: read past the cache
//   (SectorSource::ReadUncached) unit by unit (the caller's unit: a device
//   sector, a block) from the place that failed until a cache page reads
//   whole again, then the rest through the cache again. A unit that fails
//   past the cache, comes back short or lies where the source no longer has
//   bytes stays zero and counts as unread. Between requests a stop request
//   ends the read (the rest stays zero).
// - KnownFailures: what the source is known to have failed, shared by its
//   readers. A unit that failed is never asked again; a stretch that failed
//   through the cache is split past the cache once by a Read, never asked
//   by a ReadOnce; the other units of a page that holds one are read past
//   the cache (through it, the page would fail again).
// - SourceJudge (with ProbeRound and GoodPlaces): whether the source still
//   answers, judged by reads past the cache of places not known to have
//   failed, after runs of failures. A source that only answers from cached
//   pages ends the read as lost within a few failed reads.
// - ReadAheadStreams: where every read of a source goes straight to its
//   medium (a disk read past the page cache: SectorSource::
//   ReadsStraightFromMedium), small reads that follow one another are served
//   from a stretch of 128 KiB read ahead of them, by the reader and its
//   copies. Where that request fails, the stretch is split by the reads that
//   ask it, each unit once; a ReadOnce asks its own bytes as before. So a bad
//   area costs the one request that met it and its bad sectors, whoever met
//   it first.
// - SourceWatch: what is known of a source, shared by the readers made for
//   its path (ForSource, OfGate, or a constructor given the path); a reader
//   without a path has its own. It holds from one piece of work to the next
//   while the medium at the path stays the same and answers: a new medium
//   (SectorSource::IdentifyMedium, as looked at as each piece of work first
//   reads it), a source judged lost in the piece of work before, or one that
//   answers again (AskAfresh), forgets what failed. Once judged lost, the
//   source stays lost for every reader of it until the next piece of work
//   (a scan, a save) begins (BeginNewWork): every read fails at once, all
//   zeros and SourceLost, without asking the device.
//
// Offsets are bytes of the source as the read function counts them; nothing
// at or past the end bound is asked for (those bytes are zeros, not counted).
// A reader may be used from any thread.
class RobustReader
{
public:
    using ReadFn = SourceAccess::ReadFn;
    using PlacedReadFn = SourceAccess::PlacedReadFn;
    using ProbeFn = SourceAccess::ProbeFn;
    using CachedFn = SourceAccess::CachedFn;
    static constexpr quint64 NoOffset = SourceWatch::NoOffset;
    // Told of each stretch left as zeros for the source: its offset and length.
    using UnreadFn = std::function<void(quint64 offset, quint64 length)>;

    static constexpr quint64 ProbeAfterUnreadBytes = SourceJudge::ProbeAfterUnreadBytes;
    static constexpr quint32 ProbeAfterFailedReads = SourceJudge::ProbeAfterFailedReads;
    static constexpr quint32 ProbeAfterFailedUnits = SourceJudge::ProbeAfterFailedUnits;
    static constexpr quint32 MostFailedUnitsBetweenProbes = SourceJudge::MostFailedUnitsBetweenProbes;
    static constexpr quint32 MostKnownGoodProbes = ProbeRound::MostKnownGood;
    static constexpr quint32 MostProbesPerJudgement = ProbeRound::MostProbes;

    struct Result
    {
        quint64 Requested = 0;   // bytes asked for before the end bound
        quint64 FromSource = 0;  // of them, bytes the source gave
        quint64 UnreadBytes = 0; // of them, zeros: units that failed, came short or are no longer there
        quint64 UnreadUnits = 0; // units (or pieces cut by the range) among them
        quint64 FailedUnits = 0; // of those, units whose read failed (the rest came short)
        quint64 ReadUpTo = 0;    // bytes from offset before the source ended or the stop came
        bool SourceEnded = false; // the source ended inside the range (a short read)
        bool Stopped = false;     // a stop request ended the unit-by-unit read
        bool SourceLost = false;  // the source no longer answers past the cache

        bool Complete() const { return FromSource == Requested; }
    };

    RobustReader() = default; // reads nothing: every byte is unread
    // stop: the stop flag tested between units (none when null). sourcePath:
    // the source the reads and probes go to; readers of one path share what
    // is known of it (none when empty: this reader and its copies only), and
    // its medium is told apart by the read gate installed now.
    // readPastCache: the same bytes as read, read past the cache read goes
    // through (UncachedRead); none where read goes through no such cache.
    // cached: whether that cache holds a range whole now (none: not told).
    RobustReader(ReadFn read, ProbeFn probe, quint32 unitBytes, quint64 endByte = ~quint64(0),
                 const std::atomic<bool> *stop = nullptr, const QString &sourcePath = QString(),
                 ReadFn readPastCache = {}, CachedFn cached = {});

    // The same with a read that tells how far it came before a failure, so
    // that a failed request is split from there, not from its start.
    RobustReader(PlacedReadFn read, ProbeFn probe, quint32 unitBytes, quint64 endByte,
                 const std::atomic<bool> *stop, const QString &sourcePath, ReadFn readPastCache,
                 CachedFn cached = {});

    // Reads path through source, probing it past the cache (offsets: bytes of
    // path); shares what is known of path with every reader of it.
    static RobustReader ForSource(std::shared_ptr<SectorSource> source, const QString &path, quint32 unitBytes,
                                  quint64 endByte = ~quint64(0), const std::atomic<bool> *stop = nullptr);
    // Whether a reader of the gate shares what is known of its path with
    // every reader of it, or keeps it to itself and its copies.
    enum class Knowledge { Shared, Own };
    // Reads path through the process's read gate as installed at the time of
    // each read (CurrentSectorSource), probing it past the cache.
    static RobustReader OfGate(const QString &path, quint32 unitBytes, quint64 endByte = ~quint64(0),
                               const std::atomic<bool> *stop = nullptr, Knowledge knowledge = Knowledge::Shared);
    // The probe of path through source: a sector at the offset read past the cache.
    static ProbeFn UncachedProbe(std::shared_ptr<SectorSource> source, const QString &path);
    // Bytes of path read through source past its cache (offsets: bytes of
    // path); none where source reads path through no cache
    // (SectorSource::ReadsThroughCache).
    static ReadFn UncachedRead(std::shared_ptr<SectorSource> source, const QString &path);

    quint32 UnitBytes() const { return m_access.unit; }
    // What a unit-by-unit read asks past the cache at once: the unit, or the
    // source's own smallest read past it where that holds whole units (a
    // disk of 4096-byte sectors read in 512-byte units: a read of one of them
    // asks the medium its whole sector, and a bad one would fail eight times).
    quint32 SplitUnit() const { return m_access.SplitUnit(); }
    // The same reader with another unit; the copy shares the probe's counters.
    RobustReader WithUnit(quint32 unitBytes) const
    {
        RobustReader copy(*this);
        copy.m_access.unit = unitBytes ? unitBytes : m_access.unit;
        return copy;
    }
    quint64 EndByte() const { return m_access.end; }

    // Where a read is asked.
    enum class Ask { ThroughCache, PastCache };
    // Fills length bytes at offset (zeros where nothing came) and tells what
    // came. unread, when given, is told of every stretch left as zeros.
    // Ask::PastCache, for a found file's data (read once, in large runs): the
    // requests go past the cache in pieces of PastCachePieceBytes, and a piece
    // that fails is split from its start, each unit once, on past its end up
    // to a page that reads whole. Through the cache the first failed read of a bad area costs two
    // (the kernel reads the page, then again to report it), and the split
    // after it one more a bad sector; so a piece costs one, and the bad
    // sectors one each. Where the cache holds the range whole (an image file
    // read before), it is read through the cache, which asks the medium
    // nothing. Small reads that follow one another (the files of a folder,
    // saved one after another) are served from a stretch read ahead of them
    // past the cache.
    Result Read(quint64 offset, void *buffer, size_t length, const UnreadFn &unread = {},
                Ask ask = Ask::ThroughCache) const;
    // The most a request of Read with Ask::PastCache asks at once: the units
    // of a piece that failed are asked one by one.
    static constexpr quint64 PastCachePieceBytes = quint64(128) << 10;
    // As Read, but never split: one request (around what is known to have
    // failed), and where it fails, what is left of the range stays zeros and
    // unasked, and what failed is kept as a stretch no ReadOnce asks again.
    // Where the cache failed a page it shares with bytes around it (whose
    // bad sector may be theirs: the bad end of the structure before it), it
    // is asked past the cache from there: that page's units up to the first
    // that fails, the rest in one request.
    // For a structure kept twice on the source, whose copy is asked instead:
    // a bad area there costs a failed read or two, not one per unit.
    // Ask::PastCache: the request goes past the cache (a copy that failed
    // before, asked again: one failed read, where the cache may take two).
    Result ReadOnce(quint64 offset, void *buffer, size_t length, const UnreadFn &unread = {},
                    Ask ask = Ask::ThroughCache) const;
    // Whether a unit of [offset, offset + length) is known to have failed
    // (nothing is asked).
    bool KnownToFail(quint64 offset, quint64 length) const;
    // Whether the source answers past the cache now (a probe; resets the run).
    // A source that does not is judged lost, as by a read.
    bool SourceAnswers() const;
    // Whether a reader of its source judged it lost since the current piece
    // of work began; its reads then fail at once.
    bool SourceLost() const;
    // Told of a read of the source made without this reader (a partition
    // map's sector, a boot sector looked at), so that such reads judge the
    // source as this reader's own do. A read that came whole: a place known
    // to read well. A read of length bytes at offset of which nothing came:
    // counted as one, and the source judged at once; true when it is lost
    // (then, or before in this piece of work: nothing is asked of it again).
    void TellReadWell(quint64 offset) const;
    bool TellReadFailed(quint64 offset, quint64 length) const;
    // A new scan or save begins: every reader asks its source afresh (a card
    // put back in may answer again). Called by the work's thread as it starts.
    static void BeginNewWork();
    // A piece of work on one source begins beside others that go on (a
    // preview the user asked for): a source judged lost is asked once, with
    // probe past the cache, where it last read well (at its start when it
    // never did); when it gives bytes there, its readers read it again.
    // Nothing else is asked, and no other source's judgement changes. True
    // when the source is taken to answer (it was not judged lost, or it
    // answered now).
    static bool AskAfresh(const QString &sourcePath, const ProbeFn &probe);
    // Forgets what is known of every source (another read gate serves the
    // paths now); readers made before keep theirs.
    static void ForgetSources();

private:
    Result ReadRange(quint64 offset, void *buffer, size_t length, const UnreadFn &unread, bool once,
                     Ask ask) const;

    SourceAccess m_access;
};
