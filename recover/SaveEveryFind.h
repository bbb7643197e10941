#pragma once

#include "device/VOLUMEINFO.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class FoundFileSource;
class ScanSession;

// Saves every file of the result model into a destination through the
// saving thread, as a recover request with everything checked would, and
// waits for it (benchmarks and tools without a window).
class SaveEveryFind
{
public:
    struct Outcome {
        quint32 Saved = 0;     // files written whole
        quint64 Bytes = 0;     // bytes of the files written whole
        double Seconds = 0;    // time the save took
        bool Failed = false;   // the destination failed and the save stopped
        bool SourceLost = false; // of those, the source stopped responding
        // The save's damage lines, one a file saved not whole (or removed
        // as mostly unreadable) and one a folder not listed whole.
        QStringList Damaged;
    };

    // The finds of the session's model, checked in the folder tree and saved
    // from there. files: the reader of a FAT, exFAT or NTFS scan (see
    // QSavingFilesThread).
    static Outcome Run(ScanSession &session, const QString &devicePath, const QString &destination,
                       const VOLUMEINFO &source, std::shared_ptr<const FoundFileSource> files = nullptr);
};
