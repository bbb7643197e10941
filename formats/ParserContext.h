#pragma once

#include "formats/ParserState.h"
#include "formats/ReadCache.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// What a recogniser is handed besides the record it fills: where the matched
// header lies, how to read the device, the unit of every read, how many bytes
// the scan's range still holds, the scan's shared state, the stop request and
// the shared metadata text the found file is named by.
//
// A recogniser reads nothing but what this context gives it, so tests and fuzz
// targets run the real recognisers over memory by filling in their own reader.
// The rules every recogniser keeps are in formats/ParserTable.h.

// Reads `byteCount` bytes at `sector` (in units of the device's sector size,
// counted from the start of the device) into `buffer`. Same results as
// ReadDeviceSectors: the bytes read, fewer at the end of the device, 0 past the
// end, -1 when the device cannot be read.
using SectorReadFn = std::function<int(quint64 sector, void *buffer, quint32 byteCount)>;

// True once a stop has been requested (g_AbortRequested).
using AbortTestFn = std::function<bool()>;

struct ParserContext
{
    static constexpr quint64 NotFound = ~quint64(0);
    static constexpr quint64 Unbounded = ~quint64(0);

    // Device node or image file the hit was found on.
    QString devicePath;
    // Sector at whose first byte the matched header lies.
    quint64 startSector = 0;
    // Bytes per sector for every read and every byte-offset-to-sector step:
    // the scanner's SectorSize (512, or 2048 on optical media).
    quint32 sectorSize = 512;
    // Bytes of the scanned range from the hit's first byte to the range's
    // end: no find is longer, no read reaches past it. Unbounded outside a
    // scan (a re-examination of a file the caller already knows).
    quint64 bytesLeft = Unbounded;
    // How sectors are read. Left empty, every read fails (-1).
    SectorReadFn readSectors;
    // The stop request. Left empty, no stop is ever seen.
    AbortTestFn abortRequested;
    // The metadata text (ParserInfoText) the found file is named by. The
    // caller empties it before a dispatch and reads it after a true result.
    // Left null, the recognisers write into a text of their own that nobody
    // reads.
    QString *infoText = nullptr;
    // What the scan keeps across its hits (read-ahead, search marks, the
    // recognisers' slots). Left null, the context keeps one of its own for
    // this one hit.
    ParserState *state = nullptr;

    // The context of the running program: reads through ReadDeviceSectors,
    // stops on the program's stop request, names into infoText.
    static ParserContext ForDevice(const QString &devicePath, quint64 startSector, quint32 sectorSize,
                                   QString *infoText = nullptr);

    // One read at `startSector + sectorOffset`, through the scan's read-ahead;
    // -1 when no reader was given. Reads end where the range ends.
    int ReadSectors(quint64 sectorOffset, void *buffer, quint32 byteCount) const;
    bool Aborted() const;

    // bytesLeft, cut where the device has been seen to end.
    quint64 BytesLeft() const;
    // The first (Find) or last (FindLast) place in [from, to) of the file
    // where `needle` begins, or NotFound. Positions count from the file's
    // first byte; `to` is cut at BytesLeft(). Searches are remembered for
    // the scan, so hits that search the same stretch do not read it again.
    quint64 Find(quint64 from, quint64 to, const QByteArray &needle) const;
    quint64 FindLast(quint64 from, quint64 to, const QByteArray &needle) const;

    // The recogniser's own per-scan state (see ParserState::Slot).
    template <class T>
    T &Slot() const
    {
        return State().Slot<T>();
    }
    ParserState &State() const;

    // The read-ahead block holding file position `pos` (null past the end or
    // where the device failed), for reading without a copy.
    ReadCache::BlockPtr BlockAt(quint64 pos) const;
    // Device byte of file position `pos` (saturating).
    quint64 DeviceByte(quint64 pos) const;

private:
    ReadCache *Cache() const;
    mutable std::shared_ptr<ParserState> m_own;
};
