#pragma once

#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"
#include "fs/ntfs/NtfsVolume.h"

#include <functional>
#include <optional>
#include <vector>

// The master file table of a volume: its runs (its own $DATA, gathered from
// record 0 and the extension records its attribute list names) and the
// record size. Record n lies at byte n x RecordBytes of the MFT's data,
// wherever its runs put that on the volume, so any record is found by one
// binary search over the runs. Immutable once loaded; shareable.
class NtfsMft
{
public:
    // Record numbers are kept below this (a corrupt run list cannot make a
    // record map of more than 4 Gi entries).
    static constexpr quint64 MaxRecords = quint64(1) << 32;
    // Records 0 to 15 belong to the file system itself.
    static constexpr quint64 FirstUserRecord = 16;
    static constexpr quint64 RootRecord = 5;
    // The folder of the later system files (quotas, object ids, journal).
    static constexpr quint64 ExtendRecord = 11;

    NtfsMft() = default;
    // bytesLimit: the bytes of records the MFT may hold at most
    // (MftBytesLimit); the record count never passes it.
    NtfsMft(std::vector<NtfsRun> runs, quint32 recordBytes, quint32 clusterBytes, quint64 bytesLimit);
    // The bytes of the volume's file system as its boot sector states them
    // (on a copy shorter than its file system, past the copy's end), at most
    // twice the copy's.
    static quint64 MftBytesLimit(const NtfsVolume &volume);

    // Reads record 0 at the boot sector's MFT cluster (failing that, the
    // mirror's copy), follows its attribute list (the extension records are
    // found through the runs gathered so far; the first that fails ends the
    // gathering), and checks that the first run starts at the boot sector's
    // MFT cluster. Nothing when there is no usable run list.
    static std::optional<NtfsMft> Load(const NtfsVolume &volume);

    bool IsLoaded() const { return !m_runs.empty() && m_recordBytes != 0; }
    const std::vector<NtfsRun> &Runs() const { return m_runs; }
    quint64 RecordCount() const { return m_recordCount; }
    quint32 RecordBytes() const { return m_recordBytes; }

    // Reads record n (repaired); an invalid record when n is beyond the MFT
    // or the bytes are not a record.
    NtfsRecord Read(const NtfsVolume &volume, quint64 n) const;
    // Told of a record some of whose bytes the device did not give (they
    // read as zeros); a record may be told more than once.
    using UnreadRecordFn = std::function<void(quint64 record)>;

    // Reads count records from first into out (count x RecordBytes bytes,
    // unrepaired; unreadable sectors are zeros, their records told to
    // unread when given).
    void ReadRaw(const NtfsVolume &volume, quint64 first, quint64 count, std::vector<unsigned char> *out,
                 const UnreadRecordFn &unread = {}) const;
    // The records of count from first that lie inside the MFT.
    quint64 RecordsFrom(quint64 first, quint64 count) const;
    // As ReadRaw, into out, which holds at least RecordsFrom(first, count) x
    // RecordBytes bytes: the number of records read (every byte of them
    // written). A buffer kept for a whole pass is neither cut nor cleared.
    quint64 ReadRecords(const NtfsVolume &volume, quint64 first, quint64 count, unsigned char *out,
                        const UnreadRecordFn &unread = {}) const;

private:
    static std::optional<NtfsMft> LoadFrom(const NtfsVolume &volume, quint64 cluster);

    std::vector<NtfsRun> m_runs;
    quint32 m_recordBytes = 0;
    quint64 m_recordCount = 0;
};
