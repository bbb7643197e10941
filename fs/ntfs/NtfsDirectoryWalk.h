#pragma once

#include "fs/ntfs/NtfsFileTyping.h"
#include "fs/ntfs/NtfsIndex.h"
#include "fs/ntfs/NtfsPublisher.h"
#include "fs/ntfs/NtfsRecordReader.h"
#include "fs/ntfs/NtfsScanState.h"
#include "formats/tagNTDIR.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The first pass of an MFT scan: from the root folder, reads each folder's
// index (the root node and every index block its allocation covers, used or
// not), walks into every sub-folder depth first and adds each wanted file
// with the chain of folders above it. A folder reaches the model only when a
// wanted file turns up at or below it. Dates and sizes come from each file's
// own record when that record is the one the index names (an entry whose
// record has been freed, in a block the index no longer uses, is a deleted
// file). The remains of removed entries after a node's end name deleted files
// whose record is free (a deleted file's name may survive only there).
//
// The walk also hands the scan state the clusters the volume's metadata
// holds, from records it reads anyway: every non-resident attribute of the
// system records (0 to 15, and the files under $Extend) and of each folder
// in use it walks (its index allocation and bitmap).
//
// Every walk ends: a folder is walked once, depth is capped, entries whose
// names or lengths do not fit their node stop the node.
class NtfsDirectoryWalk
{
public:
    static constexpr int MaxDepth = 256;
    // Index blocks of a folder read at once at most (in bytes; one block
    // when a block is larger): a small folder's index comes in one read.
    static constexpr quint32 BlockReadBytes = 32 * 1024;

    NtfsDirectoryWalk(NtfsRecordReader &records, const NtfsFileTyping &typing, NtfsPublisher &publisher,
                      NtfsScanState &state);

    void Run();

    // A found-file record of an index entry (dates and size as the index
    // holds them).
    static tagNTDIR EntryRecord(const NtfsIndexEntry &entry);
    // Takes dates, size and allocation flag from the file's own record when
    // it is the record the entry refers to (its sequence number, or the next
    // one for a deleted file), and marks the entry deleted when that record is
    // free. False when the record is another file's or unreadable. dataRuns
    // (when given) gets the runs of the file's data when it is not resident;
    // read (when given) the record as it was read.
    static bool RefineFromRecord(NtfsRecordReader &records, quint64 number, quint16 sequence, tagNTDIR *entry,
                                 std::vector<NtfsRun> *dataRuns = nullptr, NtfsRecord *read = nullptr);
    // Size and allocation flag of a file record's data (the size cut to what
    // its runs map, and the entry marked damaged when the record claims
    // more); false without data. dataRuns as above.
    static bool TakeDataFacts(NtfsRecordReader &records, const NtfsRecord &record, quint64 number, tagNTDIR *entry,
                              std::vector<NtfsRun> *dataRuns = nullptr);
    // Whether record n is a file's (filed already, or a file record that may
    // be): its number is then a file's id, never a folder's.
    static bool HoldsFile(NtfsRecordReader &records, const NtfsScanState &state, quint64 n);

private:
    struct Pending
    {
        tagNTDIR Record;
        QString Name;
    };

    void ScanDirectory(quint64 number, int depth);
    // Both walk the live entries and collect the remnants after the nodes' ends.
    void WalkBlocks(const std::vector<NtfsRun> &runs, quint32 blockBytes, quint64 folder, int depth,
                    std::vector<NtfsIndexEntry> *remnants);
    void WalkNode(const unsigned char *buffer, size_t size, const NtfsIndex::Node &node, quint64 folder,
                  quint64 *expected, int depth, std::vector<NtfsIndexEntry> *remnants);
    void TakeRemnant(const NtfsIndexEntry &entry);
    bool VisitEntry(const NtfsIndexEntry &entry, quint64 folder, quint64 *expected, int depth);
    // parent: the folder the entry is filed under.
    void EnterFolder(const NtfsIndexEntry &entry, quint64 parent, int depth);
    void TakeFile(const NtfsIndexEntry &entry, quint64 parent);
    // The runs of a system file's record n, as metadata's.
    void ClaimSystemFile(quint64 n);
    void PushReferenceFolder(quint64 parent);
    void Flush();
    bool IsPending(quint64 id) const;
    quint32 BlockBytes(const QByteArray &rootValue, const std::vector<NtfsRun> &runs) const;

    NtfsRecordReader &m_records;
    const NtfsFileTyping &m_typing;
    NtfsPublisher &m_publisher;
    NtfsScanState &m_state;
    std::vector<Pending> m_pending;
    bool m_inExtend = false; // walking $Extend or a folder below it
};
