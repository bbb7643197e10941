#include "fs/ntfs/NtfsDataSize.h"

NtfsDataSize NtfsDataSize::Of(const NtfsGatheredAttribute &data, const NtfsVolume &volume)
{
    NtfsDataSize size;
    if (!data.Found)
        return size;
    if (!data.First.NonResident) {
        // A resident value lies in its record, which bounds it already.
        size.Bytes = quint64(data.ResidentValue.size());
        return size;
    }
    return Bound(data.First.DataSize, data.Runs, volume);
}

NtfsDataSize NtfsDataSize::Bound(quint64 claimed, const std::vector<NtfsRun> &runs, const NtfsVolume &volume)
{
    NtfsDataSize size;
    const quint64 mapped = qMin(NtfsRunList::MappedBytes(runs, volume.ClusterBytes()), volume.Bytes());
    size.Bytes = qMin(claimed, mapped);
    size.Cut = claimed > size.Bytes;
    return size;
}
