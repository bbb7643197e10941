#pragma once

#include "fs/ntfs/NtfsFileTyping.h"
#include "fs/ntfs/NtfsIndex.h"
#include "fs/ntfs/NtfsPublisher.h"
#include "fs/ntfs/NtfsRecordReader.h"
#include "fs/ntfs/NtfsScanState.h"
#include "formats/tagNTDIR.h"

#include <QByteArray>
#include <QSet>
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
// A folder whose listing could not be read whole is marked damaged where it
// is filed (filed then, with the folders above it, though nothing wanted
// turns up under it): its record could not be read or is no record, it has
// no index root that can be read, a node of its index does not read whole
// (its end mark not reached, an entry that is no file name, an entry lying
// in part in a sector that could not be read or that fails its
// update-sequence check: no entry is taken from such bytes, nor any after
// them in their node, and those files come from their own records in the
// lost-record pass) or is no index node though its index uses it, a byte
// of its index could not be read, or
// an entry of it names a file whose record could not be read (that file is
// not listed: nothing of it can be read back), or only in part, so that
// the names left in it do not match. The walk goes on past every
// such node. An entry is taken only with its own record (a base record of
// its sequence number that holds its name): an entry naming another file's
// record is left to the lost-record pass, which takes that record for what
// it holds. A sub-folder's own record whose names were lost with a sector of
// it (its long name running on into that sector) is walked all the same,
// under the name its entry holds whole. The
// folder whose index holds an entry places it when the file's own record
// names that folder, whatever the entry's key says; an entry marked as a
// folder whose record is a file's is taken as a file. A file is marked
// damaged where a sector of its record that was lost held its data's
// value, header or runs, or its attribute list (see TakeDataFacts).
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
    // Blocks in a row that are no index nodes after which the walk of a
    // folder's blocks ends, inside its index's data too (256 KiB of 4 KiB
    // blocks: its size or runs are wrong, not a few bad sectors).
    static constexpr quint64 MaxBadBlocksInARow = 64;
    // Bytes of a folder's index bitmap read at most (a bitmap kept in
    // clusters of its own; 64 Mi blocks).
    static constexpr quint64 MaxBitmapBytes = 8u << 20;

    NtfsDirectoryWalk(NtfsRecordReader &records, const NtfsFileTyping &typing, NtfsPublisher &publisher,
                      NtfsScanState &state);

    void Run();

    // A found-file record of an index entry (dates and size as the index
    // holds them).
    static tagNTDIR EntryRecord(const NtfsIndexEntry &entry);
    // Takes dates, size and allocation flag from the file's own record when
    // it is the record the entry refers to (IsEntrysFile; folder: the folder
    // whose index holds the entry), and marks the entry deleted when that
    // record is free. False when the record is another file's or
    // unreadable. dataRuns (when given) gets the runs of the file's data when
    // it is not resident; read (when given) the record as it was read.
    static bool RefineFromRecord(NtfsRecordReader &records, const NtfsIndexEntry &index, quint64 folder,
                                 tagNTDIR *entry, std::vector<NtfsRun> *dataRuns = nullptr,
                                 NtfsRecord *read = nullptr);
    // Size and allocation flag of a file record's data (the size cut to what
    // its runs map, and the entry marked damaged when the record claims
    // more, or when a sector of the record that was lost held some of what
    // they come from); false without data. dataRuns as above.
    static bool TakeDataFacts(NtfsRecordReader &records, const NtfsRecord &record, quint64 number, tagNTDIR *entry,
                              std::vector<NtfsRun> *dataRuns = nullptr);
    // Whether record n is a file's (filed already, or a file record that may
    // be): its number is then a file's id, never a folder's.
    static bool HoldsFile(NtfsRecordReader &records, const NtfsScanState &state, quint64 n);
    // Whether record is the one an index entry with this sequence number
    // names: a base record of that sequence number, or of the next one when
    // the record has been freed since (any, when the entry gives none).
    static bool IsEntrysRecord(const NtfsRecord &record, quint16 sequence);
    // How the names of the file whose base record is record (number) stand
    // to a name: one of its $FILE_NAMEs is that name under one of the two
    // parents; none is; or none can be read, the record's attribute list
    // leading to none.
    enum class NameMatch : quint8 { Holds, Other, Unknown };
    static NameMatch MatchName(NtfsRecordReader &records, const NtfsRecord &record, quint64 number,
                               const QString &name, quint64 parent, quint64 otherParent);
    // Whether record is the one the index entry names, and holds its name
    // under folder or under the parent the entry names (or has no name that
    // can be read).
    static bool IsEntrysFile(NtfsRecordReader &records, const NtfsRecord &record, const NtfsIndexEntry &entry,
                             quint64 folder);

private:
    struct Pending
    {
        tagNTDIR Record;
        QString Name;
    };

    // Where the index blocks of a folder lie and which of them it uses.
    struct Blocks
    {
        std::vector<NtfsRun> Runs;
        quint32 BlockBytes = 0;
        quint64 UsedBlocks = 0; // the blocks its data size covers
        QByteArray InUse;       // its bitmap (null: not known, every used block counts)
    };

    // record: the folder's record as read.
    void ScanDirectory(quint64 number, int depth, const NtfsRecord &record);
    // Walks the folder's index nodes; false when some could not be read whole.
    bool WalkIndex(const NtfsRecord &record, quint64 number, int depth, std::vector<NtfsIndexEntry> *remnants);
    Blocks IndexBlocks(const NtfsRecord &record, quint64 number, const NtfsGatheredAttribute &allocation,
                       const QByteArray &rootValue);
    // Both walk the live entries and collect the remnants after the nodes'
    // ends; false when a node the index uses could not be read whole.
    bool WalkBlocks(const Blocks &blocks, quint64 folder, int depth, std::vector<NtfsIndexEntry> *remnants);
    // gaps: bytes of the buffer that do not hold what the node held (no
    // entry meeting them is taken).
    bool WalkNode(const unsigned char *buffer, size_t size, const NtfsIndex::Node &node, const NtfsByteGaps &gaps,
                  quint64 folder, quint64 *expected, int depth, std::vector<NtfsIndexEntry> *remnants);
    void TakeRemnant(const NtfsIndexEntry &entry);
    bool VisitEntry(const NtfsIndexEntry &entry, quint64 folder, quint64 *expected, int depth);
    // Whether the record the entry names is its own and names folder as a
    // parent.
    bool RecordNamesFolder(const NtfsIndexEntry &entry, quint64 folder);
    // parent: the folder the entry is filed under; folder: the one whose
    // index holds it.
    void EnterFolder(const NtfsIndexEntry &entry, quint64 parent, quint64 folder, int depth);
    void TakeFile(const NtfsIndexEntry &entry, quint64 parent, quint64 folder);
    // Files the folder (the one walked or one above it) with the folders
    // above it, and marks it damaged: its listing could not be read whole.
    void MarkNotReadWhole(quint64 folder);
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
    QSet<quint64> m_markedFolders;
};
