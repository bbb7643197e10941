#pragma once

#include "device/ByteRangeSet.h"
#include "platform/SectorSource.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>


// The one read of a source that fails in part, and the one judgement of
// whether the source still answers. A range is asked for in one request
// through the source's cache; where that fails, what came before the failure
// is kept, and the rest is split: read past the cache (SectorSource::
// ReadUncached) unit by unit (the caller's unit: a device sector, a block)
// from the place that failed until a cache page reads whole again, then the
// rest through the cache again. A unit that fails past the cache, comes back
// short or lies where the source no longer has bytes stays zero and counts as
// unread. A unit that fills whole pages of the cache is not asked again where
// the cache failed its pages: the cache failed it for its own sectors. Between
// requests a stop request ends the read (the rest stays zero).
//
// What failed is kept for the source: the units that failed past the cache,
// and the stretches that failed through it and were not split (ReadOnce). A
// unit that failed is never asked again: its bytes are zeros, counted as a
// failed unit. A stretch that failed is never asked through the cache again:
// a read splits it past the cache once, each of its units asked once; a
// ReadOnce leaves it unasked. The other units of a page that holds one of them
// are read past the cache (through it, the page would fail again). What is
// kept holds from one piece of work to the next while the medium at the path
// stays the same and answers: a new medium (SectorSource::IdentifyMedium, as
// looked at as each piece of work first reads it), a source judged lost in the
// piece of work before, or one that answers again (AskAfresh), forgets it.
//
// Whether the source still answers is judged by reads past the cache
// (SectorSource::ReadUncached) of places not known to have failed; no probe
// reads a place that failed. The places asked are first those where reads went
// well before (the last unit read well, then a few others spread over the
// source); where fewer than two of them lie inside the source now, also a
// spread of places past the last one that failed, and the start. The source
// answers when any of them gives bytes, or when none of them failed and no
// place that read well was asked (a source with no bytes at all ends, it is
// not lost; one that read well and has none now is). So one bad sector, or a
// bad region however long, never passes for a lost source; a source that read
// well before and now fails them all, or one whose every read failed over a
// spread of the disk, is lost. Every failed read counts toward the judgement,
// through the cache or past it: it is made after a read of which nothing came,
// after a run of unread megabytes or of reads that failed in part since the
// last judgement, and inside the split after a few units in a row that failed
// (a run that doubles, up to a few more, while the source keeps answering, and
// is cut back by a unit read well past the cache). A read through the cache
// that goes well proves nothing (cached pages answer for a medium that died),
// so it never cuts a run of failures short. A source whose only answers come
// from cached pages thus ends the read as lost within a few failed reads
// instead of being read at a crawl.
//
// A source whose every read goes straight to the medium (a disk read past
// the page cache: SectorSource::ReadsStraightFromMedium) has nothing read
// ahead of small reads; the reader does it: a small read that follows
// another one (a walk's folders, the first clusters of its files, a
// parser's blocks) is served from the stretch of ReadAheadBytes from it, read
// in one request and kept for a few such streams of reads, by the reader and
// its copies (another reader of the source may count its offsets otherwise),
// in the piece of work and while the medium stays. Where that request fails,
// the stretch is split by the reads that ask it, each unit once, as a stretch
// that failed through the cache; a ReadOnce asks its own bytes as before
// (the bad sector may lie outside them). So a bad area costs the one request
// that met it and its bad sectors, whoever met it first.
//
// What is known of a source belongs to that source: readers made for the
// same path (ForSource, OfGate, or a constructor given the path) share the
// places that read well and that failed, the probe's counters and the
// judgement, whichever reader made it; a reader without a path has its own.
// The places that read well belong to one medium: where the gate tells media
// apart (SectorSource::IdentifyMedium), they are forgotten when another
// medium is found at the path (a card changed in its reader, one of another
// size), as looked for at the first read of each piece of work and at each
// judgement; and a place that read well but lies past the source's end now
// does not count as one that read well. Once judged lost, the source stays
// lost for every reader of it until the next piece of work (a scan, a save)
// begins (BeginNewWork): every read fails at once, all zeros and SourceLost,
// without asking the device; the next piece of work asks it afresh, so a
// card put back in answers again. Another source is judged by its own reads
// only.
//
// Offsets are bytes of the source as the read function counts them; nothing
// at or past the end bound is asked for (those bytes are zeros, not counted).
// A reader may be used from any thread.
class RobustReader
{
public:
    // Bytes at offset: count, fewer where the source ends, 0 past its end,
    // -1 on a failure (SectorSource::ReadAt). More than count counts as count.
    using ReadFn = std::function<qint64(quint64 offset, void *buffer, size_t count)>;
    // As ReadFn; where the read fails, *readWell is told the bytes from
    // offset that came whole before the failure (in buffer), or
    // SectorSource::FailureNotPlaced where that is not known
    // (SectorSource::ReadUpToFailure).
    using PlacedReadFn = std::function<qint64(quint64 offset, void *buffer, size_t count, quint64 *readWell)>;
    // Bytes the source gives at offset to a read the cache cannot serve, as
    // ReadFn answers: more than 0 while it answers there, 0 past its end, -1
    // when the read fails.
    using ProbeFn = std::function<qint64(quint64 offset)>;
    static constexpr quint64 NoOffset = ~quint64(0);
    // Told of each stretch left as zeros for the source: its offset and length.
    using UnreadFn = std::function<void(quint64 offset, quint64 length)>;

    // Unread bytes, or reads that failed in part, since the last probe that
    // make the next one due.
    static constexpr quint64 ProbeAfterUnreadBytes = quint64(8) << 20;
    static constexpr quint32 ProbeAfterFailedReads = 16;
    // Units in a row that failed in the unit-by-unit read before a probe is
    // due there; after a probe the source answered, twice as many, up to
    // the most.
    static constexpr quint32 ProbeAfterFailedUnits = 4;
    static constexpr quint32 MostFailedUnitsBetweenProbes = 16;
    // Reads one judgement of the source makes at most: places known to have
    // read well (at most MostKnownGoodProbes of them), then the spread.
    static constexpr quint32 MostKnownGoodProbes = 4;
    static constexpr quint32 MostProbesPerJudgement = 10;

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
    RobustReader(ReadFn read, ProbeFn probe, quint32 unitBytes, quint64 endByte = ~quint64(0),
                 const std::atomic<bool> *stop = nullptr, const QString &sourcePath = QString(),
                 ReadFn readPastCache = {});

    // The same with a read that tells how far it came before a failure, so
    // that a failed request is split from there, not from its start.
    RobustReader(PlacedReadFn read, ProbeFn probe, quint32 unitBytes, quint64 endByte,
                 const std::atomic<bool> *stop, const QString &sourcePath, ReadFn readPastCache);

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

    quint32 UnitBytes() const { return m_unit; }
    // What a unit-by-unit read asks past the cache at once: the unit, or the
    // source's own smallest read past it where that holds whole units (a
    // disk of 4096-byte sectors read in 512-byte units: a read of one of them
    // asks the medium its whole sector, and a bad one would fail eight times).
    quint32 SplitUnit() const
    {
        return m_deviceUnit > m_unit && m_deviceUnit % m_unit == 0 ? m_deviceUnit : m_unit;
    }
    // The same reader with another unit; the copy shares the probe's counters.
    RobustReader WithUnit(quint32 unitBytes) const
    {
        RobustReader copy(*this);
        copy.m_unit = unitBytes ? unitBytes : m_unit;
        return copy;
    }
    quint64 EndByte() const { return m_end; }

    // Where a read is asked.
    enum class Ask { ThroughCache, PastCache };
    // Fills length bytes at offset (zeros where nothing came) and tells what
    // came. unread, when given, is told of every stretch left as zeros.
    // Ask::PastCache, for a found file's data (read once, in large runs): the
    // requests go past the cache in pieces of PastCachePieceBytes, and a piece
    // that fails is split from its start, each unit once, on past its end up
    // to a page that reads whole. Through the cache the first failed read of
    // a bad area costs two (the kernel reads the page, then again to report
    // it), and the split after it one more a bad sector; so a piece costs
    // one, and the bad sectors one each.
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
    // Places of the source known to have read well: one per region, regions
    // growing by powers of two from the first 64 KiB on.
    static constexpr int GoodRegions = 49;
    static constexpr int RegionShift = 16;
    // A page of the cache reads go through: a read through it that fails
    // fails every sector of the page.
    static constexpr quint64 CachePageBytes = 4096;

    // The kernel's largest read-ahead: a read through the cache that fails
    // may have failed that much around the place it says.
    static constexpr quint64 FailedReadAheadBytes = quint64(128) << 10;
    // Ranges of failed places kept for a source at most (each of failed
    // units and of stretches): past them, more are not kept (asked again).
    static constexpr int MostFailedRanges = 8192;
    // Where the source reads straight from its medium (no cache reads ahead
    // of its reads), small reads that follow one another are served from a
    // stretch read ahead of them, one for each of a few streams of them.
    static constexpr quint64 ReadAheadBytes = quint64(128) << 10;
    static constexpr int AheadStreams = 16;

    // What is known of one source (shared by its readers).
    struct Watch
    {
        std::atomic<quint64> unreadSinceProbe{0};
        std::atomic<quint32> failedReadsSinceProbe{0};
        std::atomic<quint64> lastGood{NoOffset};   // offset of the last unit read well
        std::atomic<quint64> lastFailed{NoOffset}; // where the last read that failed in part began
        std::atomic<quint32> failedUnitsInRow{0};  // since a unit read well past the cache or the last probe
        std::atomic<quint32> unitProbeGap{ProbeAfterFailedUnits};
        std::atomic<quint64> lostInWork{0};        // the piece of work it was judged lost in; 0: never
        std::atomic<quint64> goodIn[GoodRegions];  // a unit read well in each region, or NoOffset
        std::atomic<quint64> mediumCheckedInWork{0}; // the piece of work its medium was last looked at in
        std::atomic<bool> knowsFailures{false};    // failed, stretches or failedPages holds a range
        // Held by the reader judging the source: the others wait for its
        // word instead of asking the medium more meanwhile (on a medium that
        // died, each of their reads fails as slowly as a probe).
        QRecursiveMutex judgeMutex;
        std::atomic<bool> judging{false};
        // Held while a unit is asked past the cache, so that a unit another
        // reader failed meanwhile is not asked again.
        QMutex askMutex;

        // Counted up when another medium is found at the path: what was
        // read ahead from the one before is not served.
        std::atomic<quint64> mediumGeneration{0};

        QMutex mutex; // guards what follows
        // Units that failed past the cache (or where the source has no
        // cache), and stretches that failed through it, not split since.
        ByteRangeSet failed{MostFailedRanges, ByteRangeSet::WhenFull::Refuse};
        ByteRangeSet stretches{MostFailedRanges, ByteRangeSet::WhenFull::Refuse};
        // Pages of the cache a read through it failed (whatever of them was
        // asked since): read past the cache, never through it again.
        ByteRangeSet failedPages{MostFailedRanges, ByteRangeSet::WhenFull::Refuse};
        // Stretches read ahead of small reads that failed: a read splits
        // them as it splits stretches; a ReadOnce asks them as it asks any
        // place (the bad sector may lie outside what it asks).
        ByteRangeSet aheadFailed{MostFailedRanges, ByteRangeSet::WhenFull::Refuse};
        quint64 failuresOfWork = 0; // the piece of work that last read with them
        bool mediumKnown = false;   // medium: the one the places that read well were read from
        SourceMedium medium;

        Watch();
    };
    static std::shared_ptr<Watch> WatchOf(const QString &sourcePath);
    static void ForgetFailures(Watch &w);
    // Clears every set of failed places (w.mutex held).
    static void ClearFailures(Watch &w);
    // What a reader and its copies read ahead of small reads (their own:
    // another reader of the source may count its offsets otherwise).
    struct ReadAhead
    {
        // A stream of small reads that follow one another, and the stretch
        // read ahead of them (none while begin == end).
        struct Stream
        {
            quint64 work = 0;       // the piece of work it was read in
            quint64 generation = 0; // the medium it was read from (Watch::mediumGeneration)
            quint64 last = NoOffset; // where the stream's last read ended
            quint64 begin = 0;
            quint64 end = 0;
            std::vector<unsigned char> bytes;
        };
        QMutex mutex; // guards what follows
        Stream streams[AheadStreams];
        unsigned next = 0;
    };

    // What is known of the bytes at a place of a read.
    enum class Known {
        Unknown,   // nothing: read through the cache
        Failed,    // a unit that failed: not asked
        Stretch,   // inside a stretch that failed through the cache
        BesidePage // shares a page of the cache with a place that failed
    };
    // What is known at `at` (a unit's start), and how far it holds: for
    // Unknown, up to the first page that touches a known failure (cut to a
    // unit's start), else the unit's end; never past `end`. once: for a
    // ReadOnce, to which a stretch read ahead that failed is unknown.
    Known WhatIsKnown(quint64 at, quint64 end, quint64 *upTo, bool once) const;
    // A small read of a source read straight from its medium: true when it
    // was served whole from what was read ahead of it (read now, when it
    // follows a stream of reads); false when it is to be read as any read.
    bool ServeAhead(quint64 offset, unsigned char *out, quint64 length, Result &r) const;
    // The first read of a piece of work with what failed in an earlier one:
    // forgotten where the source was judged lost then, or the medium changed.
    void CarryFailuresIntoWork() const;
    enum class Split { Yes, YesPastCache, No, NoPastCache };
    Result ReadRange(quint64 offset, unsigned char *out, quint64 length, const UnreadFn &unread, Split split) const;
    struct Walk;
    // The split of [from, end) past the cache, from a failure at `from`:
    // each unit once up to atLeast, then up to the first page boundary after
    // a page whose units all read. Where it stopped.
    quint64 SplitPastCache(Walk &walk, quint64 from, quint64 end, quint64 atLeast) const;
    // Asks one unit past the cache (or as read, where there is no cache);
    // false when it failed or came short (walk says which).
    bool AskUnit(Walk &walk, quint64 at, quint64 piece) const;

    static int RegionOf(quint64 offset);
    // Whether the source answers the probes of a judgement made after a
    // failed read at failedAt (NoOffset: not known). Where another reader of
    // the source judges it now, its word, once given.
    bool Judge(quint64 failedAt) const;
    bool JudgeNow(quint64 failedAt) const;
    // Whether the source is judged lost, once a judgement under way by
    // another reader of it has ended.
    bool LostAfterJudgement() const;
    void NoteFailedRead(quint64 offset) const;
    // [begin, end) failed past the cache (or where the source has no cache):
    // a failed place where it is no longer than the smallest sector, else
    // a stretch (which of its sectors failed is not known).
    void NoteFailedPlace(quint64 begin, quint64 end) const;
    // [begin, end) failed through the cache and is not split.
    void NoteFailedStretch(quint64 begin, quint64 end) const;
    // The cache page holding `at` failed a read through the cache.
    void NoteFailedPage(quint64 at) const;
    // [begin, end) read well past the cache: no longer part of a stretch.
    void NoteStretchRead(quint64 begin, quint64 end) const;
    // Whether [begin, end) touches a place that failed.
    bool TouchesFailedPlace(quint64 begin, quint64 end) const;
    // Whether every byte of [begin, end) lies in places that failed past the
    // cache (not stretches: those are split).
    bool FailedWhole(quint64 begin, quint64 end) const;
    // Looks at the medium at the path: the places that read well, and those
    // that failed, are forgotten when they were read from another.
    void CheckMedium() const;
    static bool HasGoodPlaces(const Watch &w);
    static void ForgetGoodPlaces(Watch &w);

    bool ProbeDue(const Result &r) const;
    // The unit at `at` failed: true when a probe is due and the source no
    // longer answers.
    bool LostAfterFailedUnit(quint64 at) const;
    // A unit at `at` read well; pastCache: asked past the cache (or where
    // there is none), which proves the source answers.
    void NoteGoodUnit(quint64 at, bool pastCache) const;
    Result LostRead(quint64 offset, unsigned char *out, quint64 length, const UnreadFn &unread) const;

    // Asks the gate the source's smallest read past the cache, and whether
    // its reads go straight to the medium.
    void LearnDeviceUnit();
    // Units of the caller's in bytes of the source (a piece of a unit: one).
    quint64 UnitsIn(quint64 bytes) const { return (bytes + m_unit - 1) / m_unit; }

    PlacedReadFn m_read;
    ReadFn m_readPastCache;
    ProbeFn m_probe;
    quint32 m_unit = 512;
    quint32 m_deviceUnit = 512; // the source's smallest read past the cache (SectorSource::UncachedUnit)
    // Reads go straight to the medium (SectorSource::ReadsStraightFromMedium):
    // small reads are read ahead of, and every request is asked in pieces.
    bool m_straight = false;
    std::shared_ptr<ReadAhead> m_ahead = std::make_shared<ReadAhead>();
    quint64 m_end = ~quint64(0);
    const std::atomic<bool> *m_stop = nullptr;
    std::shared_ptr<Watch> m_watch = std::make_shared<Watch>();
    // What tells the medium at the path apart (none: not told).
    std::shared_ptr<SectorSource> m_gate;
    QString m_path;
};
