/*
 * Passes entries on to the model and damage marks and scan notes to the store; with a null store
 * the marks and notes are dropped while entries are still filed.
 */
#include "fs/common/ResultModelSink.h"

#include "results/model/ResultModel.h"
#include "results/model/ResultStore.h"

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
    m_store->MarkDamaged(id);
}

void ResultModelSink::MarkClustersGuessed(qint64 id)
{
    if (!m_store)
        return;
    // Same call as MarkDamaged, but with the mark named instead of left to the store's default.
    m_store->MarkDamaged(id, DamageMarks::ClustersGuessed);
}

void ResultModelSink::NoteListingsNotWhole()
{
    if (m_store)
        m_store->NoteListingsNotWhole();
}

void ResultModelSink::NoteUnlistedSearched()
{
    if (m_store)
        m_store->NoteUnlistedSearched();
}
