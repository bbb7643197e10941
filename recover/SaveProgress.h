#pragma once

#include "recover/SaveOutcome.h"

#include <QString>
#include <QtGlobal>

struct tagNTDIR;

// A file that was saved, but not whole: sectors of the source that could not
// be read are zeros in it, its size was cut to what the volume's own maps
// hold, its end was never written on the volume, or its own bytes show a
// start or an end missing; or a file that could mostly not be read, and was
// removed again.
// Reported when the save ends.
struct DamagedFile
{
    QString Name;            // the name it was saved under
    QString Folder;          // the folder it was saved in
    quint64 BadSectors = 0;  // sectors that could not be read
    bool Cut = false;        // fewer bytes than the file system records
    // The reader guessed where its clusters lie (DamageMarks::ClustersGuessed):
    // its bytes may be another file's.
    bool ClustersGuessed = false;
    // Bytes at its end that the volume never wrote (an interrupted recording,
    // or damage): saved as the zeros they read as.
    quint64 UnwrittenBytes = 0;
    // Most of its bytes could not be read (or none was there to read): the
    // file was removed again, is not counted as saved, and its entry stays
    // checked. Name is the name it had while it was written.
    bool MostlyUnread = false;
    // What the file's own bytes show (saved and counted all the same): its
    // first sector is zeros where its type's header belongs; a JPEG ends
    // before its end-of-image marker; a JPEG's recorded size runs on
    // ZeroTail bytes past that marker, zeros first.
    bool ZeroStart = false;
    bool EndMissing = false;
    quint64 ZeroTail = 0;
    // Not a file but a folder the save made (Name, in Folder): its listing
    // on the volume could not be read whole, so files listed in the part
    // that could not be read are missing from it.
    bool ListingUnread = false;

    // Whether anything above marks it: the one test of "not whole" that the
    // save's lines, its tally and the benchmark's listing share.
    bool Any() const
    {
        return BadSectors > 0 || Cut || ClustersGuessed || UnwrittenBytes > 0 || MostlyUnread || ZeroStart
               || EndMissing || ZeroTail > 0 || ListingUnread;
    }
};

// What a saver of single finds reports to the save it works for, and the
// stop it asks about. The saving thread implements it; a saver knows
// nothing else of the thread.
class SaveProgress
{
public:
    virtual ~SaveProgress() = default;

    // True once the save is to end (a stop request or a failed destination).
    virtual bool Stopped() const = 0;
    // The next file has this name (shown while it is saved).
    virtual void FileNamed(const QString &name) = 0;
    // Its file is made; the progress of this file starts.
    virtual void FileStarted() = 0;
    // Percent of the current file written.
    virtual void Progress(int percent) = 0;
    // The file is written whole (written bytes): its entry is done.
    virtual void FileFinished(tagNTDIR &record, quint64 written) = 0;
    // The outcome of a file written besides the find (an embedded preview).
    virtual void ExtraFileSaved(SaveOutcome outcome) = 0;
    // The file just written is damaged (after FileFinished when it counts
    // as saved).
    virtual void FileDamaged(const DamagedFile &file) = 0;
};
