#pragma once

#include <QMutex>
#include <QString>
#include <QtGlobal>

// What a running save shows: the folder and file it writes, how many files
// it has written whole, how far into the current file it is, and at the end
// how far it is with clearing the check marks. The saving thread changes it
// for every file; the saving dialog reads it a few times a second, so a save
// of many small files sends the window no event per file, and what the
// dialog shows last is the save's own final count.
class SaveStatus
{
public:
    enum class Stage {
        Idle,     // no save has started
        Saving,   // files are written
        Updating, // the check marks of the saved files are cleared
    };

    struct Snapshot
    {
        quint64 Serial = 0; // grows with every change
        Stage Now = Stage::Idle;
        QString Folder;     // where the current file is written
        QString Name;       // the current file's name
        quint32 Saved = 0;  // files written whole
        int Percent = 0;    // of the current file; 100 once it is written
        quint64 EntriesToUpdate = 0;
        quint64 EntriesUpdated = 0;
    };

    // A new save: nothing written yet.
    void Start();
    // The next file's name.
    void FileNamed(const QString &name);
    // Its file is made in folder; its progress starts at 0.
    void FileStarted(const QString &folder);
    void Progress(int percent);
    // The file is written whole; saved files in all.
    void FileFinished(quint32 saved);
    // The marks of entries entries are cleared now; done of them so far.
    void Updating(quint64 entries);
    void Updated(quint64 done);

    Snapshot Take() const;

private:
    mutable QMutex m_lock;
    Snapshot m_now;
};
