#include "fs/ntfs/NtfsResultModelSink.h"

#include "results/model/ResultModel.h"

void NtfsResultModelSink::CreateRoot()
{
    m_model.CreateRootEntry(ResultModel::FsNtfs);
}

void NtfsResultModelSink::AddEntry(tagNTDIR &record, const QString &name, int kind)
{
    QString text = name;
    m_model.AddEntryToTree(&record, text, ResultModel::FsNtfs, kind);
}
