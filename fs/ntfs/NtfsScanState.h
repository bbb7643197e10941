#pragma once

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
    // The deleted ones among them: the free-cluster sweep leaves their
    // clusters to them.
    std::vector<quint64> DeletedFiles;

    void Added(quint64 record, bool deleted)
    {
        AddedFiles.insert(record);
        if (deleted)
            DeletedFiles.push_back(record);
    }

    void Mark(quint64 record)
    {
        if (record < RecordMap.size())
            RecordMap[size_t(record)] = 1;
    }
    bool IsMarked(quint64 record) const { return record < RecordMap.size() && RecordMap[size_t(record)] != 0; }
};
