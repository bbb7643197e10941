#pragma once

#include <QString>
#include <QtGlobal>

struct tagNTDIR;

// Where a file-system reader puts what it finds: the result model in the
// program (ResultModelSink), a recorder in tests.
class FsEntrySink
{
public:
    virtual ~FsEntrySink() = default;

    // The volume's root folder (fileSystem 1 FAT, 3 exFAT).
    virtual void CreateRootEntry(int fileSystem) = 0;
    // One file or folder under its ParentId; kind 1 for a directory entry, 2
    // for a find of the reader's signature sweeps. The sink may change the
    // record as ResultModel::AddEntryToTree does; the caller keeps both.
    virtual void AddEntryToTree(tagNTDIR *record, QString &name, int fileSystem, int kind) = 0;
    // The entry filed before with this id is marked damaged: a file a walk
    // judges only once every entry is listed, or a folder whose listing
    // could not be read whole (a cluster of it unreadable, its chain cut).
    virtual void MarkDamaged(qint64 id) { Q_UNUSED(id); }
    // The file filed before with this id is marked as one whose clusters the
    // reader guessed (DamageMarks::ClustersGuessed), unless it is marked already.
    virtual void MarkClustersGuessed(qint64 id) { Q_UNUSED(id); }
    // The volume has a folder whose listing could not be read whole (told
    // once a volume, with the first such folder).
    virtual void NoteListingsNotWhole() {}
    // ... and the search by content went over every cluster in use that no
    // listed entry holds, where the files of such folders lie (told once,
    // when that search has run to its end).
    virtual void NoteUnlistedSearched() {}
};
