/*
 * Walks the MFT in stretches, parses each record that was read, and appends the clusters of its
 * runs to the caller's list. It adds to what the list already holds, and ranges found before a
 * stop request stay in it, so the return value alone tells whether the list is complete.
 */
#include "fs/ntfs/NtfsHeldClusters.h"

#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRecordReader.h"
#include "fs/ntfs/NtfsRunList.h"

bool NtfsHeldClusters::Collect(NtfsRecordReader &records, const std::function<bool()> &aborted,
                               std::vector<NtfsFreeRange> *held)
{
    const NtfsMft &mft = records.Mft();
    const quint32 rb = mft.RecordBytes();
    const quint64 count = mft.RecordCount();
    if (rb == 0)
        return true;
    std::vector<unsigned char> bytes;
    std::vector<NtfsRun> runs;
    for (quint64 first = 0; first < count; first += StretchRecords) {
        if (aborted && aborted())
            return false;
        // The last stretch is shorter: 600 records are read as 256, 256 and 88.
        const quint64 n = qMin(StretchRecords, count - first);
        bytes.resize(size_t(mft.RecordsFrom(first, n) * rb));
        // Records that cannot be read read as no record: they hold nothing.
        const quint64 read = mft.ReadRecords(records.Volume(), first, n, bytes.data());
        for (quint64 k = 0; k < read; ++k) {
            const NtfsRecord record(bytes.data() + size_t(k) * rb, rb);
            if (!record.IsValid() || !record.InUse())
                continue;
            runs.clear();
            records.AddRunsOf(record, &runs);
            // A hole has no place on the volume, so its Lcn names no cluster that could be held.
            for (const NtfsRun &run : runs)
                if (!run.IsSparse() && run.Length != 0)
                    held->push_back({quint64(run.Lcn), run.Length});
        }
    }
    return true;
}
