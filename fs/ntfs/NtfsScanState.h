#pragma once

#include "fs/ntfs/NtfsFirstSectorHint.h"
#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsRunList.h"

#include <QSet>
#include <QtGlobal>

#include <iterator>
#include <map>
#include <utility>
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
    // The volume's free clusters as its bitmap gives them (null, or no range
    // at all: the bitmap could not be read, and no file is judged by it).
    const NtfsFreeClusters *Free = nullptr;
    // The clusters the live files added hold, in ranges that never overlap:
    // first cluster -> its end and the record that claimed it first.
    struct LiveRun
    {
        quint64 End = 0;
        quint64 Record = 0;
    };
    std::map<quint64, LiveRun> LiveRuns;

    // A file record added (a record reached twice is added once).
    // dataRuns: the runs of the file's data when it is not resident.
    // True for a live file whose runs are not its own for sure: a run lies
    // on clusters the bitmap calls free, or on clusters another live file
    // added before holds; two live files never share a cluster, so one of
    // the run lists is damaged, and the records of the files added before
    // go to `others` (they are not sure either).
    bool Added(quint64 record, bool deleted, const std::vector<NtfsRun> &dataRuns = {},
               std::vector<quint64> *others = nullptr)
    {
        if (record < RecordMap.size())
            RecordMap[size_t(record)] |= AddedBit;
        else
            FarAdded.insert(record);
        if (!deleted)
            return ClaimLive(record, dataRuns, others);
        for (const NtfsRun &run : dataRuns)
            if (!run.IsSparse() && run.Length > 0)
                DeletedRuns.push_back({quint64(run.Lcn), run.Length});
        return false;
    }

    // One look-up in the free ranges and one in the live ranges per run.
    bool ClaimLive(quint64 record, const std::vector<NtfsRun> &dataRuns, std::vector<quint64> *others)
    {
        const bool bitmap = Free && !Free->Ranges().empty();
        bool suspect = false;
        std::vector<std::pair<quint64, quint64>> gaps;
        for (const NtfsRun &run : dataRuns) {
            if (run.IsSparse() || run.Length == 0)
                continue;
            const quint64 first = quint64(run.Lcn);
            const quint64 end = first > ~quint64(0) - run.Length ? ~quint64(0) : first + run.Length;
            quint64 free = 0;
            if (bitmap && Free->NextFree(first, &free) && free < end)
                suspect = true;
            // What no live file holds yet becomes this file's; what one
            // holds stays with it, and both files are marked.
            gaps.clear();
            quint64 at = first;
            auto it = LiveRuns.upper_bound(first);
            if (it != LiveRuns.begin() && std::prev(it)->second.End > first)
                --it;
            for (; it != LiveRuns.end() && it->first < end; ++it) {
                if (it->second.Record != record) {
                    suspect = true;
                    if (others)
                        others->push_back(it->second.Record);
                }
                if (it->first > at)
                    gaps.emplace_back(at, it->first);
                at = qMax(at, it->second.End);
            }
            if (at < end)
                gaps.emplace_back(at, end);
            for (const auto &g : gaps)
                LiveRuns.emplace(g.first, LiveRun{g.second, record});
        }
        return suspect;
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
