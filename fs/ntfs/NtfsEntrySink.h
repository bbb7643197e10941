#pragma once

#include <QString>
#include <QtGlobal>

struct tagNTDIR;

// Where the NTFS reader files what it finds: the scan's result model in the
// program (NtfsResultModelSink), a recording list in tests. Called from the
// scan's thread; the folder of an entry is always filed before the entry.
class NtfsEntrySink
{
public:
    // Entry kinds, as the result model takes them.
    static constexpr int KindDirectory = 1;  // found through the file system
    static constexpr int KindSignature = 2;  // found by its content

    virtual ~NtfsEntrySink() = default;
    // The root of the scan's tree (id 5).
    virtual void CreateRoot() = 0;
    // One folder or file under its ParentId. The record may be changed by the
    // sink (check states); the reader does not use it afterwards.
    virtual void AddEntry(tagNTDIR &record, const QString &name, int kind) = 0;
    // A file filed before turned out not to be sure (its runs lie on free
    // clusters, or share clusters with another live file's runs): it is
    // marked damaged where it was filed. A folder filed before (or the root)
    // is marked so when its listing could not be read whole.
    virtual void MarkDamaged(qint64 id) { Q_UNUSED(id); }
    // The volume has a folder whose listing could not be read whole (told
    // once a volume, with the first such folder).
    virtual void NoteListingsNotWhole() {}
    // ... and the search by content went over every cluster in use that no
    // listed file or the volume's own metadata holds, where the files of
    // such folders lie (told once, when that search has run to its end).
    virtual void NoteUnlistedSearched() {}
};
