#pragma once

#include "fs/ntfs/NtfsFileTyping.h"
#include "fs/ntfs/NtfsPublisher.h"
#include "fs/ntfs/NtfsRecordReader.h"
#include "fs/ntfs/NtfsScanState.h"
#include "formats/tagNTDIR.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// The second pass of an MFT scan: reads, once each and in stretches of
// neighbours, every record from 16 on that the walk did not reach. Deleted and orphaned
// files of a wanted type are added under their folder; a folder that is not
// in the model yet is rebuilt from its record (deleted folders included, and
// folders the walk passed because they held nothing wanted), and a parent
// that cannot be found at all is stood in for by "Folder n" inside
// "Lost Folder(s)". Parent chains are followed with a visited set and a depth
// cap, so loops among the records end. A record the pass reads that the
// device does not give whole may have held a file no folder's listing
// showed: the root is marked damaged (its tree could not be read whole); a
// stand-in for a folder whose own record could not be read is marked so. A
// name is taken only from a $FILE_NAME that reads whole: a folder whose
// names were all lost with a sector of its record is stood in for as one
// whose record cannot be read, never shown under a cut name.
class NtfsLostPass
{
public:
    static constexpr quint64 LostFolderId = 0xFFFFFF;
    static constexpr int MaxChain = 1024;
    // Records read per batch at most.
    static constexpr quint64 BatchRecords = 1024;
    // Bytes of records read at once at most: blocks of the size the walk
    // reads, so the pass's buffer stays small (a stretch or a run of lost
    // files longer than that is read in several pieces).
    static constexpr quint32 ReadBytes = NtfsRecordReader::BlockBytes;
    // Records already handled that one read passes over rather than
    // starting another read (the walk reached most records; the ones left
    // lie scattered between them).
    static constexpr quint64 MaxGapRecords = 32;

    NtfsLostPass(NtfsRecordReader &records, const NtfsFileTyping &typing, NtfsPublisher &publisher,
                 NtfsScanState &state);

    void Run();

    // The id of the "Lost Folder(s)" folder for an MFT of recordCount records.
    static quint64 LostFolderIdFor(quint64 recordCount);
    // A found-file record made from an MFT record (number n, parent given).
    // dataRuns (when given) gets the runs of a file's data when it is not
    // resident.
    static std::optional<tagNTDIR> EntryFromRecord(NtfsRecordReader &records, const NtfsRecord &record,
                                                   quint64 n, quint64 parent,
                                                   std::vector<NtfsRun> *dataRuns = nullptr);

private:
    struct Lost
    {
        quint64 Record = 0;
        quint64 Parent = 0;
        QString Name;
    };

    void Collect();
    void CollectBatch(quint64 first, quint64 end);
    quint64 ReadRecordsAtOnce() const;
    // noteUnread: a record of them that no pass had reached and that the
    // device does not give whole is noted (m_unreadSeen).
    quint64 ReadStretch(quint64 first, quint64 count, bool noteUnread = false);
    void Consider(const NtfsRecord &record, quint64 n);
    void AddFiles();
    // The record of m_files[i], read together with the next lost files'
    // records that lie close after it.
    NtfsRecord LostFileRecord(size_t i);
    // Makes sure the folder id exists in the model; the id to file under:
    // folder, or "Lost Folder(s)" when folder is a file's record.
    quint64 Place(quint64 folder);
    std::optional<Lost> FolderInfo(quint64 folder);
    void AddChainFolder(const Lost &folder, quint64 parentId);
    void AddLostRoot();
    void AddPlaceholder(quint64 folder);

    NtfsRecordReader &m_records;
    const NtfsFileTyping &m_typing;
    NtfsPublisher &m_publisher;
    NtfsScanState &m_state;
    QHash<quint64, Lost> m_folders;
    std::vector<Lost> m_files;
    quint64 m_lostFolderId = LostFolderId;
    bool m_lostRootMade = false;
    bool m_unreadSeen = false;          // a record no pass had reached could not be read
    std::vector<unsigned char> m_bytes; // records read at once
    quint64 m_held = 0;                 // how many records m_bytes holds
    quint64 m_bytesFirst = 0;           // the first of them (m_files' reads)
};
