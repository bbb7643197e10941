#include "fs/ntfs/NtfsResultModelSink.h"

#include "results/model/ResultModel.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"

#include <QMutexLocker>

void NtfsResultModelSink::CreateRoot()
{
    m_model.CreateRootEntry(ResultModel::FsNtfs);
}

void NtfsResultModelSink::MarkDamaged(qint64 id)
{
    if (!m_store)
        return;
    QMutexLocker lock(&m_store->ModelMutex);
    for (TREEITEM *item : m_store->ItemHash.values(id))
        if (item && item->Record && !item->Record->IsFolder())
            item->Record->Damaged = 1;
}

void NtfsResultModelSink::AddEntry(tagNTDIR &record, const QString &name, int kind)
{
    QString text = name;
    m_model.AddEntryToTree(&record, text, ResultModel::FsNtfs, kind);
}
