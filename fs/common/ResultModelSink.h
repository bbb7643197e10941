#pragma once

#include "fs/common/FsEntrySink.h"

class ResultModel;
struct ResultStore;

// The readers' entries go straight into the result model (it locks itself);
// a file filed before is marked damaged in store, the model's own store.
class ResultModelSink final : public FsEntrySink
{
public:
    explicit ResultModelSink(ResultModel &model, ResultStore *store = nullptr) : m_model(model), m_store(store) {}

    void CreateRootEntry(int fileSystem) override;
    void AddEntryToTree(tagNTDIR *record, QString &name, int fileSystem, int kind) override;
    void MarkDamaged(qint64 id) override;
    void MarkClustersGuessed(qint64 id) override;
    void NoteListingsNotWhole() override;
    void NoteUnlistedSearched() override;

private:
    ResultModel &m_model;
    ResultStore *m_store;
};
