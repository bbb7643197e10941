#pragma once

#include "fs/ntfs/NtfsFileName.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"
#include "fs/ntfs/NtfsVolume.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

// An attribute of a file put together from its base record and the
// extension records its attribute list names.
struct NtfsGatheredAttribute
{
    bool Found = false;
    NtfsAttribute First;       // the piece from virtual cluster 0: sizes, flags
    QByteArray ResidentValue;  // the value, when First is resident
    NtfsByteGaps ValueGaps;    // bytes of the value in strides of its record that failed their check
    std::vector<NtfsRun> Runs; // every piece's runs, sorted
    bool Complete = true;      // the runs cover the allocation without a gap
    // A piece found (its header, value or run list), or the attribute list
    // that leads to the pieces, lies in part in a stride of its record that
    // failed its update-sequence check; or, with no piece found, the walk
    // of the base record's attributes ended in such a stride. Its size,
    // bytes or runs may not be the ones written.
    bool Torn = false;
};

// Reads MFT records for one thread: by number through the MFT's runs, a
// block of records at a time, with the blocks read last kept (records of one
// folder are mostly neighbours, and the passes after the walk go over the
// same stretches again), and gathers attributes spread over extension
// records. The blocks kept are found by their index at once and are bounded
// in bytes, whatever the size of the MFT.
class NtfsRecordReader
{
public:
    static constexpr quint32 BlockBytes = 64 * 1024;
    // Bytes of blocks kept at most, the least recently used going first.
    static constexpr quint64 CacheBytes = 1024 * 1024;
    // Extension records followed for one attribute at most.
    static constexpr int MaxExtensionRecords = 4096;

    // blockBytes: bytes read at once (at least one record); cacheBytes: the
    // bound of the blocks kept (at least one block). A reader for a record or
    // two (reading one file back) reads one record at a time.
    NtfsRecordReader(const NtfsVolume &volume, const NtfsMft &mft, quint32 blockBytes = BlockBytes,
                     quint64 cacheBytes = CacheBytes);

    // Record n, repaired; invalid when it cannot be read or is no record.
    NtfsRecord Read(quint64 n);
    // Whether the device failed to give some of record n's bytes when a
    // read reached it (they read as zeros): known once Read(n) was called.
    bool Unreadable(quint64 n) const { return m_unreadable.contains(n); }

    // The attribute of the type and name of the file whose base record is
    // base (number baseNumber). Extension records count only when they name
    // baseNumber as their base. Runs may reach past the end of a copy
    // shorter than its file system (up to the clusters its boot sector
    // states): what the copy holds of them reads, the rest as unread zeros.
    NtfsGatheredAttribute Gather(const NtfsRecord &base, quint64 baseNumber, quint32 type, const QString &name);

    // The runs of every non-resident attribute of the file whose base record
    // is base (its attribute list's own included), from the base record and
    // the extension records its attribute list names, holes included, in no
    // order. Extension records count only when they name baseNumber as
    // their base.
    std::vector<NtfsRun> HeldRuns(const NtfsRecord &base, quint64 baseNumber);

    // Every $FILE_NAME of the file, also those moved to extension records.
    std::vector<NtfsFileName> FileNames(const NtfsRecord &base, quint64 baseNumber);
    // The name to show (see NtfsRecordInfo::LongName), from all of them.
    std::optional<NtfsFileName> LongName(const NtfsRecord &base, quint64 baseNumber);

    // The runs of every non-resident attribute of this one record, holes
    // included, appended to runs.
    void AddRunsOf(const NtfsRecord &record, std::vector<NtfsRun> *runs) const;

    const NtfsVolume &Volume() const { return m_volume; }
    const NtfsMft &Mft() const { return m_mft; }

private:
    // The pieces of the attribute the record holds: how many.
    int AddPieces(const NtfsRecord &record, quint32 type, const QString &name, NtfsGatheredAttribute *out,
                  std::vector<std::vector<NtfsRun>> *extents) const;

    const NtfsVolume &m_volume;
    const NtfsMft &m_mft;
    struct Block
    {
        quint64 Index = 0;  // block number: records Index x RecordsPerBlock on
        quint64 Count = 0;  // records it holds
        std::vector<unsigned char> Bytes;
    };
    const Block *BlockOf(quint64 n);

    quint64 m_perBlock = 1;  // records a block
    size_t m_maxBlocks = 1;
    std::list<Block> m_blocks; // the most recently used first
    std::unordered_map<quint64, std::list<Block>::iterator> m_byIndex;
    QSet<quint64> m_unreadable; // records the device failed to give whole
};
