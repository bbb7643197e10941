#pragma once

#include "fs/common/DeletedFileClaims.h"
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
    // The clusters each file added holds, as its data's runs give them
    // (a deleted file's flagged), and the clusters the volume's own
    // metadata holds (Record MetadataOwner), in the order they were added;
    // judged all at once after the passes (SuspectFiles).
    struct ClusterClaim
    {
        quint64 First = 0;
        quint64 End = 0;
        quint64 Record = 0;
        bool Deleted = false; // a deleted file's: judged, never judging
    };
    // The owner of the metadata's claims: no record number reaches it, and
    // it is never named.
    static constexpr quint64 MetadataOwner = ~quint64(0);
    std::vector<ClusterClaim> Claims;
    // The clusters of the deleted files, added or not, with the time each
    // was last written (its record's change time): which of two that share
    // clusters lost them to the other (SuspectFiles).
    DeletedFileClaims DeletedClaims;

    // A file record added (a record reached twice is added once).
    // dataRuns: the runs of the file's data when it is not resident;
    // written: the change time of a deleted file's record (0: none).
    void Added(quint64 record, bool deleted, const std::vector<NtfsRun> &dataRuns = {}, quint64 written = 0)
    {
        if (record < RecordMap.size())
            RecordMap[size_t(record)] |= AddedBit;
        else
            FarAdded.insert(record);
        Claim(dataRuns, record, deleted);
        if (!deleted)
            return;
        ClaimDeleted(dataRuns, record, written);
        for (const NtfsRun &run : dataRuns)
            if (!run.IsSparse() && run.Length != 0)
                DeletedRuns.push_back({quint64(run.Lcn), run.Length});
    }
    // A deleted file that is not added (of a type not wanted): its clusters
    // judge the added deleted files' (SuspectFiles), and it is never named.
    void DeletedNotAdded(const std::vector<NtfsRun> &dataRuns, quint64 written)
    {
        ClaimDeleted(dataRuns, DeletedFileClaims::NotListed, written);
    }

    // Runs of the volume's own metadata (a system file's or a folder's
    // index): judged beside the live files' runs, never listed, never named.
    void HeldByMetadata(const std::vector<NtfsRun> &runs) { Claim(runs, MetadataOwner, false); }

    // The files added whose runs are not their own for sure, each once, in
    // ascending order. A live file: a run lies on clusters the bitmap calls
    // free, on the metadata's clusters, or shares clusters with another live
    // file's run (two live files never share a cluster, so one of the two
    // run lists is damaged, and which the volume does not tell: both files
    // are named). A deleted file: a run shares clusters with a live file's
    // or the metadata's (they hold other bytes now), or with a deleted file
    // written later (DeletedFileClaims); free clusters say nothing. One sort
    // of the claims, then one pass over them beside the free ranges.
    std::vector<quint64> SuspectFiles();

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
    void ClaimDeleted(const std::vector<NtfsRun> &runs, quint64 owner, quint64 written)
    {
        for (const NtfsRun &run : runs)
            if (!run.IsSparse() && run.Length != 0 && quint64(run.Lcn) <= ~quint64(0) - run.Length)
                DeletedClaims.Add(quint64(run.Lcn), quint64(run.Lcn) + run.Length, owner, written);
    }
    void Claim(const std::vector<NtfsRun> &runs, quint64 owner, bool deleted)
    {
        for (const NtfsRun &run : runs) {
            if (run.IsSparse() || run.Length == 0)
                continue;
            const quint64 first = quint64(run.Lcn);
            const quint64 end = first > ~quint64(0) - run.Length ? ~quint64(0) : first + run.Length;
            Claims.push_back({first, end, owner, deleted});
        }
    }
};
