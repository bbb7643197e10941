#include "fs/common/ResultModelSink.h"

#include "results/model/ResultModel.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"

#include <QMutexLocker>

void ResultModelSink::CreateRootEntry(int fileSystem)
{
    m_model.CreateRootEntry(fileSystem);
}

void ResultModelSink::AddEntryToTree(tagNTDIR *record, QString &name, int fileSystem, int kind)
{
    m_model.AddEntryToTree(record, name, fileSystem, kind);
}

void ResultModelSink::MarkDamaged(qint64 id)
{
    if (!m_store)
        return;
    QMutexLocker lock(&m_store->ModelMutex);
    for (TREEITEM *item : m_store->ItemHash.values(id))
        if (item && item->Record && !item->Record->IsFolder())
            item->Record->Damaged = 1;
}
