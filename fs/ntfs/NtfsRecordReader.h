#pragma once

#include "fs/ntfs/NtfsFileName.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"
#include "fs/ntfs/NtfsVolume.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// An attribute of a file put together from its base record and the
// extension records its attribute list names.
struct NtfsGatheredAttribute
{
    bool Found = false;
    NtfsAttribute First;       // the piece from virtual cluster 0: sizes, flags
    QByteArray ResidentValue;  // the value, when First is resident
    std::vector<NtfsRun> Runs; // every piece's runs, sorted
    bool Complete = true;      // the runs cover the allocation without a gap
};

// Reads MFT records for one thread: by number through the MFT's runs, a
// block of records at a time with a few blocks kept (records of one folder
// are mostly neighbours), and gathers attributes spread over extension
// records.
class NtfsRecordReader
{
public:
    static constexpr quint32 BlockBytes = 64 * 1024;
    // Blocks kept, the least recently used going first.
    static constexpr int CachedBlocks = 16;
    // Extension records followed for one attribute at most.
    static constexpr int MaxExtensionRecords = 4096;

    NtfsRecordReader(const NtfsVolume &volume, const NtfsMft &mft);

    // Record n, repaired; invalid when it cannot be read or is no record.
    NtfsRecord Read(quint64 n);

    // The attribute of the type and name of the file whose base record is
    // base (number baseNumber). Extension records count only when they name
    // baseNumber as their base.
    NtfsGatheredAttribute Gather(const NtfsRecord &base, quint64 baseNumber, quint32 type, const QString &name);

    // Every $FILE_NAME of the file, also those moved to extension records.
    std::vector<NtfsFileName> FileNames(const NtfsRecord &base, quint64 baseNumber);
    // The name to show (see NtfsRecordInfo::LongName), from all of them.
    std::optional<NtfsFileName> LongName(const NtfsRecord &base, quint64 baseNumber);

    const NtfsVolume &Volume() const { return m_volume; }
    const NtfsMft &Mft() const { return m_mft; }

private:
    void AddPieces(const NtfsRecord &record, quint32 type, const QString &name, NtfsGatheredAttribute *out,
                   std::vector<std::vector<NtfsRun>> *extents) const;

    const NtfsVolume &m_volume;
    const NtfsMft &m_mft;
    struct Block
    {
        quint64 First = 0;  // first record it holds
        quint64 Count = 0;  // records it holds
        quint64 LastUse = 0;
        std::vector<unsigned char> Bytes;
    };
    const Block *BlockOf(quint64 n);

    std::vector<Block> m_blocks;
    quint64 m_uses = 0;
};
