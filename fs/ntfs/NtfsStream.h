#pragma once

#include "fs/ntfs/NtfsRunList.h"
#include "fs/ntfs/NtfsVolume.h"

#include <functional>
#include <vector>

// Reads the bytes of a non-resident attribute (a file's data, a folder's
// index allocation, the cluster bitmap, the MFT itself) through its runs.
// Holes, and clusters that no run covers (an extent that was not found),
// read as zeros. The runs must be sorted by virtual cluster.
class NtfsStream
{
public:
    NtfsStream(const NtfsVolume &volume, const std::vector<NtfsRun> &runs);

    // Told of each stretch of a robust read left as zeros because the device
    // did not give it: its position in the attribute and its length.
    using UnreadFn = std::function<void(quint64 pos, quint64 length)>;

    // Reads count bytes from byte position pos of the attribute. robust: a
    // failed read is retried sector by sector (see NtfsVolume::ReadRobust),
    // and what stays unread is told to unread when given.
    NtfsVolume::ReadResult Read(quint64 pos, void *buffer, quint32 count, bool robust = false,
                                const UnreadFn &unread = {}) const;

    // Bytes the runs cover.
    quint64 Bytes() const;

private:
    const NtfsVolume &m_volume;
    const std::vector<NtfsRun> &m_runs;
};
