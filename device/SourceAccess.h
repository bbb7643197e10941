#pragma once

#include "device/ReadAheadStreams.h"
#include "device/SourceWatch.h"
#include "platform/SectorSource.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

// One reader's ways to its source: the read through the cache (or the only
// read, where there is no cache), the read past it, the probe, the units it
// reads in and where the source ends for it, and what it shares: the watch
// of the source (with every reader of its path) and what it read ahead of
// small reads (with its copies).
struct SourceAccess
{
    // Bytes at offset: count, fewer where the source ends, 0 past its end,
    // -1 on a failure (SectorSource::ReadAt). More than count counts as count.
    using ReadFn = std::function<qint64(quint64 offset, void *buffer, size_t count)>;
    // As ReadFn; where the read fails, *readWell is told the bytes from
    // offset that came whole before the failure (in buffer), or
    // SectorSource::FailureNotPlaced where that is not known.
    using PlacedReadFn = std::function<qint64(quint64 offset, void *buffer, size_t count, quint64 *readWell)>;
    // Bytes the source gives at offset to a read the cache cannot serve:
    // more than 0 while it answers there, 0 past its end, -1 when it fails.
    using ProbeFn = std::function<qint64(quint64 offset)>;
    // count where the cache read goes through holds every byte of [offset,
    // offset + count) now, else 0 (SectorSource::CachedBytes).
    using CachedFn = std::function<quint64(quint64 offset, size_t count)>;

    // Bytes of a probe: the first sector of the smallest sector size, so
    // that a damaged sector near it does not pass for a source that stopped
    // answering.
    static constexpr size_t ProbeBytes = 512;
    // A page of the cache reads go through: a read through it that fails
    // fails every sector of the page.
    static constexpr quint64 CachePageBytes = 4096;

    PlacedReadFn read;
    ReadFn readPastCache; // none where read goes through no cache
    CachedFn cached;      // none where it cannot be told
    ProbeFn probe;
    quint32 unit = 512;
    quint32 deviceUnit = 512; // the source's smallest read past the cache (SectorSource::UncachedUnit)
    // Reads go straight to the medium (SectorSource::ReadsStraightFromMedium):
    // small reads are read ahead of, and every request is asked in pieces.
    bool straight = false;
    quint64 end = ~quint64(0);
    const std::atomic<bool> *stop = nullptr;
    // What tells the medium at the path apart (none: not told).
    std::shared_ptr<SectorSource> gate;
    QString path;
    std::shared_ptr<SourceWatch> watch = std::make_shared<SourceWatch>();
    std::shared_ptr<ReadAheadStreams> ahead = std::make_shared<ReadAheadStreams>();

    // Asks the gate the source's smallest read past the cache, and whether
    // its reads go straight to the medium.
    void LearnDeviceUnit();

    // What a split asks past the cache at once: the unit, or the source's
    // own smallest read past it where that holds whole units.
    quint32 SplitUnit() const { return deviceUnit > unit && deviceUnit % unit == 0 ? deviceUnit : unit; }
    // Units in bytes of the source (a piece of a unit: one).
    quint64 UnitsIn(quint64 bytes) const { return (bytes + unit - 1) / unit; }
    bool HasCache() const { return bool(readPastCache); }
    // What a read through the cache fails at least for one bad byte.
    quint64 PageBytes() const { return readPastCache ? CachePageBytes : 1; }
    bool StopRequested() const { return stop && stop->load(std::memory_order_relaxed); }

    // The first read of a piece of work (SourceWatch::EnterWork).
    void EnterWork() const { watch->EnterWork(gate.get(), path); }
    // [begin, end) failed past the cache (or where the source has no cache):
    // failed units where it is no longer than the smallest sector, else a
    // stretch (which of its sectors failed is not known).
    void NoteFailedPlace(quint64 begin, quint64 end) const;
};
