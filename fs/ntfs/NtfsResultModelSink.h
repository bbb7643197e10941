#pragma once

#include "fs/ntfs/NtfsEntrySink.h"

class ResultModel;

// Files the NTFS reader's entries into a result model (file system NTFS).
class NtfsResultModelSink : public NtfsEntrySink
{
public:
    explicit NtfsResultModelSink(ResultModel &model) : m_model(model) {}

    void CreateRoot() override;
    void AddEntry(tagNTDIR &record, const QString &name, int kind) override;

private:
    ResultModel &m_model;
};
