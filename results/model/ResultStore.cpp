#include "results/model/ResultStore.h"

#include "results/model/TREEITEM.h"

#include <QMutexLocker>

#include <algorithm>
#include <functional>
#include <vector>

ResultStore::~ResultStore()
{
    Release();
}

void ResultStore::MarkDamaged(qint64 id, quint8 mark)
{
    QMutexLocker lock(&ModelMutex);
    for (TREEITEM *item : ItemHash.values(id)) {
        if (!item || !item->Record)
            continue;
        // A folder the sweeps made ("Raw Files" and its type folders) has
        // no listing on the volume: a mark is never its.
        tagNTDIR &record = *item->Record;
        if (record.IsFolder() && record.FoundBySignature)
            continue;
        if (mark == DamageMarks::ClustersGuessed && (record.Damaged != DamageMarks::None || record.IsFolder()))
            continue;
        record.Damaged = mark;
    }
}

ResultStore::UnlistedSearch ResultStore::UnlistedSearchState() const
{
    const int volumes = UnlistedVolumes.load();
    if (volumes == 0)
        return UnlistedSearch::Unknown;
    return UnlistedSearched.load() >= volumes ? UnlistedSearch::Searched : UnlistedSearch::NotSearched;
}

QString ResultStore::OnDiskName(const tagNTDIR &record) const
{
    return OnDiskNames.value(&record, record.Name);
}

void ResultStore::Release()
{
    QMutexLocker lock(&ModelMutex);
    UnlistedVolumes = 0;
    UnlistedSearched = 0;
    // A holder may be filed under several keys; delete each once. In address
    // order: holders were made one after another in blocks, with their names
    // beside them, so the deletes walk memory forwards instead of jumping
    // about it (a million scattered deletes wait on memory most of the time).
    std::vector<TREEITEM *> holders;
    holders.reserve(size_t(ItemHash.size()));
    for (TREEITEM *item : std::as_const(ItemHash))
        holders.push_back(item);
    std::sort(holders.begin(), holders.end(), std::less<TREEITEM *>());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    ItemHash.clear();
    ChildrenHash.clear();
    ParentHash.clear();
    TypeEntryHash.clear();
    FileNameHash.clear();
    GroupTypeHash.clear();
    GroupHash.clear();
    FilterMatchHash.clear();
    FilterIdList.clear();
    BadSectorList.clear();
    EntryIdList.clear();
    TypeIdList.clear();
    FirstJpegIdList.clear();
    OnDiskNames.clear();
    RawFolderList.clear();
    ModelRootRecord = nullptr;
    LastAddedRecord = nullptr;
    for (TREEITEM *item : holders)
        delete item;
}
