#include "results/model/ResultStore.h"

#include "results/model/TREEITEM.h"

#include <QMutexLocker>
#include <QSet>

ResultStore::~ResultStore()
{
    Release();
}

void ResultStore::Release()
{
    QMutexLocker lock(&ModelMutex);
    // A holder may be filed under several keys; delete each once.
    QSet<TREEITEM *> holders;
    for (TREEITEM *item : std::as_const(ItemHash))
        holders.insert(item);
    ItemHash.clear();
    ChildrenHash.clear();
    ParentHash.clear();
    TypeEntryHash.clear();
    FileNameHash.clear();
    GroupTypeHash.clear();
    GroupHash.clear();
    FilterMatchHash.clear();
    FilterIdList.clear();
    HitIdList.clear();
    BadSectorList.clear();
    EntryIdList.clear();
    TypeIdList.clear();
    FirstJpegIdList.clear();
    RawFolderList.clear();
    ModelRootRecord = nullptr;
    LastAddedRecord = nullptr;
    for (TREEITEM *item : std::as_const(holders))
        delete item;
}
