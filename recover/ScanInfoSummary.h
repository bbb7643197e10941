#pragma once

#include "device/VOLUMEINFO.h"

#include <QString>
#include <QtGlobal>

// What the lists and the details pane show of a saved scan, read from the
// head of its file (header, source record, state block, entry count) without
// reading its entries.
struct ScanInfoSummary
{
    enum class Status {
        Ok,          // a scan-information file
        Unreadable,  // not a regular file, or it could not be opened
        NotScanInfo, // no signature or another owner text
        Damaged,     // a scan-information file cut short or with a bad field
    };

    Status State = Status::Unreadable;
    QString Error;           // the reason, for Unreadable, NotScanInfo and Damaged
    QString Path;
    QString SaveTime;        // as stored ("Sun Dec 13 2026 , 23:40:00")
    VOLUMEINFO Source;       // the scanned disk, volume or image
    quint32 EntryCount = 0;  // as stored (the writer's count; entries may be fewer)
    qint64 FileBytes = 0;

    bool IsOk() const { return State == Status::Ok; }
    // The name the lists show for the source: its display name, else its volume name.
    QString SourceName() const;
};
