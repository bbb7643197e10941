#pragma once

#include "device/EntryHash.h"
#include "results/model/EntryIdTable.h"
#include "results/model/ItemIndex.h"
#include "results/model/NameIndex.h"
#include "results/model/ParentIndex.h"
#include "formats/USERHEADER.h"
#include "formats/tagNTDIR.h"
#include "results/model/FOLDERCOUNT.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

struct TREEITEM;
struct tagNTDIR;

// The containers of one result model: every entry's holder and the indexes
// over them, the per-type folder counts, the header lists the classifier
// reads and the file types issued so far. All of it is guarded by
// ModelMutex; the flags are atomic. GlobalApp names these members too.
struct ResultStore
{
    ResultStore() = default;
    ~ResultStore();
    ResultStore(const ResultStore &) = delete;
    ResultStore &operator=(const ResultStore &) = delete;

    // Deletes every holder owned by ItemHash (with its record) and empties
    // every container except the header lists and ExtraTypeHash. Takes
    // ModelMutex.
    void Release();

    // Marks the entry filed under id as damaged (a reader that judges an
    // entry only after listing it): on a file, its bytes are not sure; on a
    // folder, its listing could not be read whole (some of its clusters, or
    // its MFT record or index blocks, were unreadable). A file marked
    // DamageMarks::ClustersGuessed keeps a mark it has already; any other
    // mark takes the place of that one. Takes ModelMutex.
    void MarkDamaged(qint64 id, quint8 mark = DamageMarks::Doubted);

    // NoteListingsNotWhole: a volume of the scan has a folder whose listing
    // could not be read whole. NoteUnlistedSearched, called after it for that
    // volume: the search by content has gone over the clusters in use there
    // that no listed file holds.
    void NoteListingsNotWhole() { ++UnlistedVolumes; }
    void NoteUnlistedSearched() { ++UnlistedSearched; }
    // What the scan can say of the files of folders not read whole.
    enum class UnlistedSearch : quint8 {
        Unknown,     // no reader told (a saved scan loaded, another file system)
        Searched,    // every volume with such folders had them searched by content
        NotSearched, // some volume did not (the scan was stopped, no type has a signature)
    };
    UnlistedSearch UnlistedSearchState() const;

    // The name the entry has on its volume: the one it was filed under, or,
    // where NameSanitizer changed that (a control character, a "/", a name
    // too long to be a file name), the volume's own. Takes no lock: the
    // caller holds ModelMutex.
    QString OnDiskName(const tagNTDIR &record) const;

    mutable QMutex ModelMutex;
    tagNTDIR *ModelRootRecord = nullptr;             // not owned; also: RecordChain head
    tagNTDIR *LastAddedRecord = nullptr;             // not owned; also: RecordChain tail
    QList<FOLDERCOUNT> RawFolderList;                // also: FolderCountList
    QList<std::shared_ptr<USERHEADER>> HeaderList;
    QList<std::shared_ptr<USERHEADER>> CheckedHeaderList;
    QHash<quint64, tagNTDIR *> FilterMatchHash;
    QList<qint64> FilterIdList;
    // One slot per entry id shared by ParentHash, ItemHash and FileNameHash;
    // made before them.
    EntryIdTable IdTable;
    EntryHash<qint64, TREEITEM *> ChildrenHash;      // also: ParentChildren, ChildItemHash
    ParentIndex ParentHash{IdTable};                 // also: ParentIdHash, ParentOfId
    ItemIndex ItemHash{IdTable};                     // owner of every holder
    QList<quint64> BadSectorList;
    NameIndex FileNameHash{IdTable};                 // also: FileListNames
    QMultiHash<qint64, qint64> GroupTypeHash;        // also: CategoryTypes
    QHash<qint64, qint64> GroupHash;
    EntryHash<qint64, TREEITEM *> TypeEntryHash;     // also: TypeEntries
    QHash<QString, qint64> ExtraTypeHash;
    QList<qint64> EntryIdList;                       // also: EntryOrder
    QList<quint32> TypeIdList;
    QList<qint64> FirstJpegIdList;                   // also: PreviewCandidates
    // The volume's own names of the entries whose names NameSanitizer
    // changed, by their holders' records (few: most names need no change).
    QHash<const tagNTDIR *, QString> OnDiskNames;

    // Whether the first entry of the scan came from a file-system reader
    // (the list modes are offered then); also: ListModesAvailable.
    std::atomic<bool> FileSystemEntriesFirst{false};
    // Set once a per-type folder of a signature scan is in the model.
    std::atomic<bool> FolderReady{false};
    // Volumes told NoteListingsNotWhole, and NoteUnlistedSearched.
    std::atomic<int> UnlistedVolumes{0};
    std::atomic<int> UnlistedSearched{0};
};
