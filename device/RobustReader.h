#pragma once

#include "device/ByteRangeSet.h"
#include "platform/SectorSource.h"

#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>


// The one read of a source that fails in part. A range is asked for in one
// request; where that fails or comes back short, unit by unit (the caller's
// unit: a device sector, a block), each unit that fails, comes back short or
// lies where the source no longer has bytes staying zero and counted as
// unread. Between units a stop request ends the read (the rest stays zero).
// Where the source is read through a cache that fails a whole page for one
// bad sector (the kernel's page cache), a unit that fails through it and
// shares a page with other bytes is read again past it, and so are the
// units after it in that page: only the sectors that fail past the cache
// are lost. The request and every unit that reads well go through the cache.
//
// Whether the source still answers is judged by reads past the cache
// (SectorSource::ReadUncached) of places not known to have failed: every
// place that failed in the current piece of work (a unit, a probe) is kept,
// and no probe reads a sector of one. The places asked are first those where
// reads went well before (the last unit read well, then a few others spread
// over the source); where fewer than two of them lie inside the source now,
// also a spread of places past the last one that failed, and the start. The
// source answers when any of them gives bytes, or when none of them failed
// and no place that read well was asked (a source with no bytes at all ends,
// it is not lost; one that read well and has none now is). So one bad
// sector, or a bad region however long, never passes for a lost source; a
// source that read well before and now fails them all, or one whose every
// read failed over a spread of the disk, is lost. The judgement is made
// after a read of which nothing came, after a run of unread megabytes or of
// reads that failed in part since the last judgement, and inside the
// unit-by-unit read after a few units in a row that failed (a run that
// doubles while the source keeps answering, so a long bad region costs few
// probes, and is cut back by a unit read well). A unit read through the
// cache and past it counts once. A source whose only answers come from
// cached pages thus ends the read as lost within a few reads instead of
// being read at a crawl.
//
// What is known of a source belongs to that source: readers made for the
// same path (ForSource, or a constructor given the path) share the places
// that read well and that failed, the probe's counters and the judgement,
// whichever reader made it; a reader without a path has its own. The places
// that read well belong to one medium: where the gate tells media apart
// (SectorSource::IdentifyMedium), they are forgotten when another medium is
// found at the path (a card changed in its reader, one of another size), as
// looked for at the first good read of each piece of work and at each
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
    static constexpr quint32 MostFailedUnitsBetweenProbes = 64;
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

    // Reads path through source, probing it past the cache (offsets: bytes of
    // path); shares what is known of path with every reader of it.
    static RobustReader ForSource(std::shared_ptr<SectorSource> source, const QString &path, quint32 unitBytes,
                                  quint64 endByte = ~quint64(0), const std::atomic<bool> *stop = nullptr);
    // The probe of path through source: a sector at the offset read past the cache.
    static ProbeFn UncachedProbe(std::shared_ptr<SectorSource> source, const QString &path);
    // Bytes of path read through source past its cache (offsets: bytes of
    // path); none where source reads path through no cache
    // (SectorSource::ReadsThroughCache).
    static ReadFn UncachedRead(std::shared_ptr<SectorSource> source, const QString &path);

    quint32 UnitBytes() const { return m_unit; }
    // The same reader with another unit; the copy shares the probe's counters.
    RobustReader WithUnit(quint32 unitBytes) const
    {
        RobustReader copy(*this);
        copy.m_unit = unitBytes ? unitBytes : m_unit;
        return copy;
    }
    quint64 EndByte() const { return m_end; }

    // Fills length bytes at offset (zeros where nothing came) and tells what
    // came. unread, when given, is told of every stretch left as zeros.
    Result Read(quint64 offset, void *buffer, size_t length, const UnreadFn &unread = {}) const;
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

    // What is known of one source (shared by its readers).
    struct Watch
    {
        std::atomic<quint64> unreadSinceProbe{0};
        std::atomic<quint32> failedReadsSinceProbe{0};
        std::atomic<quint64> lastGood{NoOffset};   // offset of the last unit read well
        std::atomic<quint64> lastFailed{NoOffset}; // where the last read that failed in part began
        std::atomic<quint32> failedUnitsInRow{0};  // since a unit read well or the last probe
        std::atomic<quint32> unitProbeGap{ProbeAfterFailedUnits};
        std::atomic<quint64> lostInWork{0};        // the piece of work it was judged lost in; 0: never
        std::atomic<quint64> goodIn[GoodRegions];  // a unit read well in each region, or NoOffset
        std::atomic<quint64> mediumCheckedInWork{0}; // the piece of work its medium was last looked at in

        QMutex mutex;            // guards what follows
        ByteRangeSet failed;     // places that failed in the piece of work failedInWork
        quint64 failedInWork = 0;
        bool mediumKnown = false; // medium: the one the places that read well were read from
        SourceMedium medium;

        Watch();
    };
    static std::shared_ptr<Watch> WatchOf(const QString &sourcePath);

    static int RegionOf(quint64 offset);
    // Whether the source answers the probes of a judgement made after a
    // failed read at failedAt (NoOffset: not known).
    bool Judge(quint64 failedAt) const;
    void NoteFailedRead(quint64 offset) const;
    // [begin, end) failed past the cache (or where the source has no cache).
    void NoteFailedPlace(quint64 begin, quint64 end) const;
    // Whether [begin, end) touches a place that failed in this piece of work.
    bool TouchesFailedPlace(quint64 begin, quint64 end) const;
    // Looks at the medium at the path: the places that read well are
    // forgotten when they were read from another.
    void CheckMedium() const;
    static bool HasGoodPlaces(const Watch &w);
    static void ForgetGoodPlaces(Watch &w);

    void ReadUnits(quint64 offset, unsigned char *out, quint64 length, const UnreadFn &unread, Result *r) const;
    bool ProbeDue(const Result &r) const;
    // The unit at `at` failed: true when a probe is due and the source no
    // longer answers.
    bool LostAfterFailedUnit(quint64 at) const;
    void NoteGoodUnit(quint64 at) const;
    Result LostRead(quint64 offset, unsigned char *out, quint64 length, const UnreadFn &unread) const;

    ReadFn m_read;
    ReadFn m_readPastCache;
    ProbeFn m_probe;
    quint32 m_unit = 512;
    quint64 m_end = ~quint64(0);
    const std::atomic<bool> *m_stop = nullptr;
    std::shared_ptr<Watch> m_watch = std::make_shared<Watch>();
    // What tells the medium at the path apart (none: not told).
    std::shared_ptr<SectorSource> m_gate;
    QString m_path;
};
