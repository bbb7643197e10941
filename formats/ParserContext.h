#pragma once

#include <QString>
#include <QtGlobal>

struct RecogniserScanState;

#include <functional>

// What a recogniser is handed besides the record it fills: where the matched
// header lies, how to read the device, the unit of every read, the stop
// request and the shared metadata text the found file is named by.
//
// A recogniser reads nothing but what this context gives it, so tests and fuzz
// targets run the real recognisers over memory by filling in their own reader.

// Reads `byteCount` bytes at `sector` (in units of the device's sector size,
// counted from the start of the device) into `buffer`. Same results as
// ReadDeviceSectors: the bytes read, fewer at the end of the device, 0 past the
// end, -1 when the device cannot be read.
using SectorReadFn = std::function<int(quint64 sector, void *buffer, quint32 byteCount)>;

// True once a stop has been requested (g_AbortRequested).
using AbortTestFn = std::function<bool()>;

struct ParserContext
{
    // Device node or image file the hit was found on.
    QString devicePath;
    // Sector at whose first byte the matched header lies.
    quint64 startSector = 0;
    // Bytes per sector for every read and every byte-offset-to-sector step:
    // the scanner's SectorSize (512, or 2048 on optical media).
    quint32 sectorSize = 512;
    // How sectors are read. Left empty, every read fails (-1).
    SectorReadFn readSectors;
    // The stop request. Left empty, no stop is ever seen.
    AbortTestFn abortRequested;
    // The metadata text (ParserInfoText) the found file is named by. The
    // caller empties it before a dispatch and reads it after a true result.
    // Left null, the recognisers write into a text of their own that nobody
    // reads.
    QString *infoText = nullptr;
    // What recognisers carry from hit to hit within the scan; null outside
    // a scan (a recogniser then keeps nothing between calls).
    RecogniserScanState *scanState = nullptr;

    // The context of the running program: reads through ReadDeviceSectors,
    // stops on the program's stop request, names into infoText.
    static ParserContext ForDevice(const QString &devicePath, quint64 startSector, quint32 sectorSize,
                                   QString *infoText = nullptr);

    // One read at `startSector + sectorOffset`; -1 when no reader was given.
    int ReadSectors(quint64 sectorOffset, void *buffer, quint32 byteCount) const;
    bool Aborted() const;
};
