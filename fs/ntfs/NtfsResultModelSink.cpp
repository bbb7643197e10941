/*
 * Passes entries on to the model, and damage marks and scan notes to its store; without a store
 * the marks and notes are dropped while entries are still filed.
 */
#include "fs/ntfs/NtfsResultModelSink.h"

#include "results/model/ResultModel.h"
#include "results/model/ResultStore.h"

void NtfsResultModelSink::CreateRoot()
{
    m_model.CreateRootEntry(ResultModel::FsNtfs);
}

void NtfsResultModelSink::MarkDamaged(qint64 id)
{
    if (!m_store)
        return;
    m_store->MarkDamaged(id);
}

void NtfsResultModelSink::AddEntry(tagNTDIR &record, const QString &name, int kind)
{
    // The model gets a local copy, since name itself is const.
    QString text = name;
    m_model.AddEntryToTree(&record, text, ResultModel::FsNtfs, kind);
}

void NtfsResultModelSink::NoteListingsNotWhole()
{
    if (m_store)
        m_store->NoteListingsNotWhole();
}

void NtfsResultModelSink::NoteUnlistedSearched()
{
    if (m_store)
        m_store->NoteUnlistedSearched();
}
