#pragma once

#include "device/VOLUMEINFO.h"
#include "scan/ScanReaderState.h"

#include <QString>
#include <QtGlobal>

#include <atomic>

struct ResultStore;

// Writes a scan-information file: the header, the source record, the
// reader's state block, and every entry of the result model in the order it
// was added. The file is complete or absent: a failed open, a short write or
// a full disk removes what was written and reports why, and only a complete
// file counts as saved.
class ScanInfoWriter
{
public:
    struct Result
    {
        bool Ok = false;
        QString Error;           // the reason, when not Ok
        quint32 Entries = 0;     // entries written
    };

    // source null: a zero record, no state block, signature-form entries.
    // A raised stop ends the entries of a file-system form early (the file
    // stays valid: readers stop at its end). Takes the store's ModelMutex.
    static Result Write(const QString &path, const VOLUMEINFO *source, const ScanReaderState &state,
                        const ResultStore &store, const std::atomic<bool> *stop = nullptr,
                        const QString &saveTime = QString());

    // The save-time text: the date and the time in Qt's text form, " , " between.
    static QString SaveTimeText();
};
