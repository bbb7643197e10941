#pragma once

#include "fs/ntfs/NtfsEntrySink.h"

class ResultModel;
struct ResultStore;

// Files the NTFS reader's entries into a result model (file system NTFS);
// a file filed before is marked damaged in store, the model's own store.
class NtfsResultModelSink : public NtfsEntrySink
{
public:
    explicit NtfsResultModelSink(ResultModel &model, ResultStore *store = nullptr) : m_model(model), m_store(store) {}

    void CreateRoot() override;
    void AddEntry(tagNTDIR &record, const QString &name, int kind) override;
    void MarkDamaged(qint64 id) override;
    void NoteListingsNotWhole() override;
    void NoteUnlistedSearched() override;

private:
    ResultModel &m_model;
    ResultStore *m_store;
};
