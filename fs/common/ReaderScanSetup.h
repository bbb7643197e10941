#pragma once

#include "fs/common/FoundCounters.h"
#include "fs/common/VolumeIo.h"
#include "scan/RawFileSys.h"
#include "formats/USERHEADER.h"

#include <QList>
#include <QString>

#include <functional>

class FsEntrySink;

// What a FAT or exFAT reader is handed for a scan, instead of reaching for
// global state: where its finds go, the scan's counters, the enabled types,
// the stop test, the private work folder and (for tests) how bytes are read.
struct ReaderScanSetup
{
    FsEntrySink *Sink = nullptr;           // not owned; null: finds are only counted
    FoundCounters Counters;                // unbound: the reader counts on its own
    QList<USERHEADER> ScanList;            // the scan header list: wanted files and signatures
    std::function<bool()> Aborted;         // the stop request; empty: never
    QString WorkFolder;                    // private temporary folder (mode 0700); empty: memory only
    RecogniserSet Recognisers = RecogniserSet::BuiltIn();
    VolumeIo::ByteReadFn Read;             // empty: the process's read gate
};
