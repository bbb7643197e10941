#pragma once

#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsRunList.h"

#include <QSet>
#include <QtGlobal>

#include <vector>

// What the passes of one scan share about the MFT's records.
struct NtfsScanState
{
    // One byte per MFT record: 1 once a pass has handled it (the lost-record
    // pass reads only the records no earlier pass reached).
    std::vector<quint8> RecordMap;
    // Folders whose index was read (each folder is walked once).
    QSet<quint64> Walked;
    // File records already added (a record reached twice is added once).
    QSet<quint64> AddedFiles;
    // The clusters the deleted ones among them hold (their data's runs, as
    // the pass that added them gathered them): the free-cluster sweep leaves
    // those clusters to them.
    std::vector<NtfsFreeRange> DeletedRuns;

    // dataRuns: the runs of the file's data when it is not resident.
    void Added(quint64 record, bool deleted, const std::vector<NtfsRun> &dataRuns = {})
    {
        AddedFiles.insert(record);
        if (!deleted)
            return;
        for (const NtfsRun &run : dataRuns)
            if (!run.IsSparse() && run.Length > 0)
                DeletedRuns.push_back({quint64(run.Lcn), run.Length});
    }

    void Mark(quint64 record)
    {
        if (record < RecordMap.size())
            RecordMap[size_t(record)] = 1;
    }
    bool IsMarked(quint64 record) const { return record < RecordMap.size() && RecordMap[size_t(record)] != 0; }
};
