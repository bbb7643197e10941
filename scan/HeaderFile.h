#pragma once

#include "formats/USERHEADER.h"

#include <QList>
#include <QString>

struct ResultStore;

// The header file: a bare sequence of 321-byte USERHEADER records (no file
// header, count or padding). The built-in types ship read-only in
// HeaderFile.cfg; the types the user adds live in a separate writable file of
// the same format whose records are appended after the built-ins on load.
class HeaderFile
{
public:
    struct ReadResult
    {
        QList<USERHEADER> Records;  // accepted records, in file order
        int Refused = 0;            // whole records the codec refused
        bool Opened = false;        // false: missing or unreadable (no records)
    };

    // Reads every whole record of the file; bytes after the last whole record
    // are ignored, refused records are skipped and counted.
    static ReadResult Read(const QString &path);

    // Replaces the file with the records (written to a temporary file first,
    // then renamed over the old one). False, with the reason, on any error.
    static bool Write(const QString &path, const QList<USERHEADER> &records, QString *error);

    // The master list: the built-in records, then the user-defined records
    // (type id 110 or more; other ids in the user file are refused).
    static QList<USERHEADER> ReadMasterList(const QString &builtInPath, const QString &userPath);

    // Why LoadLists gave false.
    enum class LoadFailure {
        None,
        WorkerBusy,      // refused: the lists are left as they were
        TableUnreadable, // the shipped table is missing or cannot be opened
        TableEmpty,      // the shipped table holds no usable record
    };

    // Rebuilds both header lists of the program from the two files: the
    // master list (ResultStore::HeaderList) as read, the scan list
    // (ResultStore::CheckedHeaderList) a separate copy of it, so every task
    // starts with the enabled flags as stored. Refused while a worker runs
    // (WorkerList::Busy: the scan threads read the scan list); false then.
    // Also false when the shipped table at builtInPath is missing,
    // unreadable or holds no record: the lists then hold what the files
    // gave (the user's rows, if any), and a scan would find nothing. The
    // user's file may be missing (no type added). *why, when given, says
    // which.
    static bool LoadLists(ResultStore &store, const QString &builtInPath, const QString &userPath,
                          LoadFailure *why = nullptr);
    // What to tell the user of a failed load of the shipped table at
    // builtInPath; empty for None.
    static QString LoadFailureText(LoadFailure why, const QString &builtInPath);

    // Where the user-defined records are kept: "UserHeaderFile.cfg" in the
    // application's writable data folder.
    static QString DefaultUserHeaderFilePath();
};

// Loads the header lists from the shipped header file at builtInPath and the
// user's file (DefaultUserHeaderFilePath), as HeaderFile::LoadLists.
bool LoadHeaderFile(ResultStore &store, const QString &builtInPath, HeaderFile::LoadFailure *why = nullptr);
