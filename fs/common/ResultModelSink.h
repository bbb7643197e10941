#pragma once

#include "fs/common/FsEntrySink.h"

class ResultModel;

// The readers' entries go straight into the result model (it locks itself).
class ResultModelSink final : public FsEntrySink
{
public:
    explicit ResultModelSink(ResultModel &model) : m_model(model) {}

    void CreateRootEntry(int fileSystem) override;
    void AddEntryToTree(tagNTDIR *record, QString &name, int fileSystem, int kind) override;

private:
    ResultModel &m_model;
};
