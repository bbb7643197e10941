#include "results/model/DamagedFolders.h"

#include "results/model/EntryIds.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"

#include <QMutexLocker>
#include <QSet>

#include <algorithm>

namespace {

// Deeper paths than this are not followed: the walk up ends there.
constexpr int MaxFolderDepth = 256;

// The folder of the volume's tree filed under id (not a folder of the file
// list by type that shares the id); null when there is none.
const tagNTDIR *FolderRecord(const ResultStore &store, qint64 id)
{
    for (const TREEITEM *item : store.ItemHash.values(id))
        if (item && item->Record && item->Record->Id == id && item->Record->IsFolder())
            return item->Record.get();
    return nullptr;
}

// The root folder of a scan, as the model makes it.
bool IsScanRoot(const tagNTDIR &r)
{
    return (r.Id == EntryIds::FatRoot && r.ParentId == EntryIds::FatRootParent)
           || (r.Id == EntryIds::NtfsRoot && r.ParentId == EntryIds::NtfsRootParent)
           || (r.Id == EntryIds::ExFatRoot && r.ParentId == EntryIds::ExFatRootParent)
           || (r.Id == EntryIds::SignatureRoot && r.ParentId == EntryIds::SignatureRootParent);
}

bool ListingUnread(const tagNTDIR &record)
{
    return record.IsFolder() && record.Damaged && !record.FoundBySignature;
}

} // namespace

QString DamagedFolders::PathOf(const ResultStore &store, qint64 id)
{
    const tagNTDIR *folder = FolderRecord(store, id);
    if (!folder)
        return QString();
    QStringList names;
    QSet<qint64> met;
    // Up to the scan's root, which gives no name; a folder whose parent is
    // not in the model (or met already: a loop) is the last one named.
    while (folder && !IsScanRoot(*folder) && names.size() < MaxFolderDepth && !met.contains(folder->Id)) {
        met.insert(folder->Id);
        names.prepend(folder->Name);
        folder = FolderRecord(store, folder->ParentId);
    }
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

namespace {

// The folders not read whole by their paths; a root, when rootByName, by
// its own name (the top item's), placed before the paths.
QStringList CollectFolders(const ResultStore &store, bool rootByName, int limit, int *total)
{
    QStringList roots;
    QStringList paths;
    {
        QMutexLocker lock(&store.ModelMutex);
        for (const TREEITEM *item : store.ItemHash) {
            if (!item || !item->Record || !ListingUnread(*item->Record))
                continue;
            const tagNTDIR &record = *item->Record;
            if (rootByName && IsScanRoot(record) && !record.Name.isEmpty()) {
                roots << record.Name;
                continue;
            }
            const QString path = DamagedFolders::PathOf(store, record.Id);
            if (!path.isEmpty())
                paths << path;
        }
    }
    for (QStringList *list : {&roots, &paths}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    paths = roots + paths;
    if (total)
        *total = int(paths.size());
    if (limit >= 0 && paths.size() > limit)
        paths.erase(paths.begin() + limit, paths.end());
    return paths;
}

} // namespace

QStringList DamagedFolders::Paths(const ResultStore &store, int limit, int *total)
{
    return CollectFolders(store, false, limit, total);
}

QStringList DamagedFolders::ShownNames(const ResultStore &store, int limit, int *total)
{
    return CollectFolders(store, true, limit, total);
}
