#pragma once

#include "formats/ParserTable.h"
#include "formats/USERHEADER.h"

#include <QList>
#include <QtGlobal>

#include <atomic>
#include <functional>

class NtfsEntrySink;

// The found totals of a scan. The reader counts into the counters it is
// given (the scan session's), or into its own.
struct NtfsCounters
{
    std::atomic<quint32> *Entries = nullptr; // the root and every folder and file added
    std::atomic<quint32> *Folders = nullptr; // the root and every folder added
    std::atomic<quint32> *Files = nullptr;
    std::atomic<quint64> *Bytes = nullptr;   // sizes of the files added

    bool IsBound() const { return Entries && Folders && Files && Bytes; }
};

// Everything an NTFS scan takes from outside the reader. The scan session
// fills it; tests fill it with their own pieces.
struct NtfsScanEnvironment
{
    // Sizes a hit of a built-in type (ParserTable::Run in the program).
    using Recogniser = std::function<ParseOutcome(int typeId, const ParserContext &ctx, tagNTDIR *record,
                                                  char *skipFlag, quint8 mode)>;

    NtfsEntrySink *Sink = nullptr;      // null: entries are counted, not filed
    std::function<bool()> Aborted;      // the stop request; null: never
    NtfsCounters Counters;              // unbound: the reader's own
    QList<USERHEADER> Headers;          // the scan's header list, enabled flags as chosen
    Recogniser Recognise = &ParserTable::Run;
    // Whether Recognise can size a built-in type id (types it cannot are
    // never dispatched to it).
    std::function<bool(int typeId)> HasRecogniser = &ParserTable::HasParser;
};
