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
    // The volume's free clusters as its bitmap gives them (null, or no range
    // at all: the bitmap could not be read, and no file is judged by it).
    const NtfsFreeClusters *Free = nullptr;
    // The clusters each live file added holds, as its data's runs give
    // them, and the clusters the volume's own metadata holds (Record
    // MetadataOwner), in the order they were added; judged all at once
    // after the passes (SuspectLiveFiles).
    struct LiveClaim
    {
        quint64 First = 0;
        quint64 End = 0;
        quint64 Record = 0;
    };
    // The owner of the metadata's claims: no record number reaches it, and
    // it is never named.
    static constexpr quint64 MetadataOwner = ~quint64(0);
    std::vector<LiveClaim> LiveClaims;

    // A file record added (a record reached twice is added once).
    // dataRuns: the runs of the file's data when it is not resident.
    void Added(quint64 record, bool deleted, const std::vector<NtfsRun> &dataRuns = {})
    {
        if (record < RecordMap.size())
            RecordMap[size_t(record)] |= AddedBit;
        else
            FarAdded.insert(record);
        if (!deleted) {
            Claim(dataRuns, record);
            return;
        }
        for (const NtfsRun &run : dataRuns)
            if (!run.IsSparse() && run.Length != 0)
                DeletedRuns.push_back({quint64(run.Lcn), run.Length});
    }

    // Runs of the volume's own metadata (a system file's or a folder's
    // index): judged beside the live files' runs, never listed, never named.
    void HeldByMetadata(const std::vector<NtfsRun> &runs) { Claim(runs, MetadataOwner); }

    // The live files added whose runs are not their own for sure, each
    // once, in ascending order: a run lies on clusters the bitmap calls
    // free, on the metadata's clusters, or shares clusters with another live
    // file's run (two live files never share a cluster, so one of the two
    // run lists is damaged, and which the volume does not tell: both files
    // are named). One sort of the claims, then one pass over them beside the
    // free ranges.
    std::vector<quint64> SuspectLiveFiles();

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

private:
    void Claim(const std::vector<NtfsRun> &runs, quint64 owner)
    {
        for (const NtfsRun &run : runs) {
            if (run.IsSparse() || run.Length == 0)
                continue;
            const quint64 first = quint64(run.Lcn);
            const quint64 end = first > ~quint64(0) - run.Length ? ~quint64(0) : first + run.Length;
            LiveClaims.push_back({first, end, owner});
        }
    }
};
