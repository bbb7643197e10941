#pragma once

#include "fs/ntfs/NtfsFirstSectorHint.h"
#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsRunList.h"

#include <QSet>
#include <QtGlobal>

#include <vector>

// What the passes of one scan share about the MFT's records.
struct NtfsScanState
{
    enum : quint8 {
        MarkedBit = 1, // a pass has handled the record
        AddedBit = 2,  // the record was added as a file
        WalkedBit = 4, // the folder's index was read
    };
    // One byte per MFT record: MarkedBit once a pass has handled it (the
    // lost-record pass reads only the records no earlier pass reached), and
    // the other bits above.
    std::vector<quint8> RecordMap;
    // The same for numbers past the map (an index may name any number).
    QSet<quint64> FarWalked;
    QSet<quint64> FarAdded;
    // The clusters the deleted files added hold (their data's runs, as
    // the pass that added them gathered them): the free-cluster sweep leaves
    // those clusters to them.
    std::vector<NtfsFreeRange> DeletedRuns;
    // Where the passes leave the first sector of a deleted file while they
    // file it (null: nowhere).
    NtfsFirstSectorHint *FirstSectors = nullptr;

    // A file record added (a record reached twice is added once).
    // dataRuns: the runs of the file's data when it is not resident.
    void Added(quint64 record, bool deleted, const std::vector<NtfsRun> &dataRuns = {})
    {
        if (record < RecordMap.size())
            RecordMap[size_t(record)] |= AddedBit;
        else
            FarAdded.insert(record);
        if (!deleted)
            return;
        for (const NtfsRun &run : dataRuns)
            if (!run.IsSparse() && run.Length > 0)
                DeletedRuns.push_back({quint64(run.Lcn), run.Length});
    }
    bool IsAdded(quint64 record) const
    {
        return record < RecordMap.size() ? (RecordMap[size_t(record)] & AddedBit) != 0 : FarAdded.contains(record);
    }

    // A folder walked (each folder is walked once).
    void SetWalked(quint64 record)
    {
        if (record < RecordMap.size())
            RecordMap[size_t(record)] |= WalkedBit;
        else
            FarWalked.insert(record);
    }
    bool IsWalked(quint64 record) const
    {
        return record < RecordMap.size() ? (RecordMap[size_t(record)] & WalkedBit) != 0
                                         : FarWalked.contains(record);
    }

    void Mark(quint64 record)
    {
        if (record < RecordMap.size())
            RecordMap[size_t(record)] |= MarkedBit;
    }
    bool IsMarked(quint64 record) const
    {
        return record < RecordMap.size() && (RecordMap[size_t(record)] & MarkedBit) != 0;
    }
};
