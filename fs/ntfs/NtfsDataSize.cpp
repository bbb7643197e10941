#include "fs/ntfs/NtfsDataSize.h"

NtfsDataSize NtfsDataSize::Of(const NtfsGatheredAttribute &data, const NtfsVolume &volume)
{
    NtfsDataSize size;
    if (!data.Found)
        return size;
    if (!data.First.NonResident) {
        // A resident value lies in its record, which bounds it already.
        // Pieces of runs without their first one are the data's remains.
        size.Bytes = quint64(data.ResidentValue.size());
        size.Cut = !data.Complete && data.ResidentValue.isNull();
        return size;
    }
    const quint64 unit = data.First.IsCompressed() && data.First.CompressionUnit < 16
        ? quint64(1) << data.First.CompressionUnit
        : 1;
    size = Bound(data.First.DataSize, data.First.AllocatedSize, unit, data.Runs, volume);
    // Runs with a gap, or ending before the allocated size, or pieces the
    // records do not hold: the data is not all there. Nor may it be where
    // the initialized size passes the data size: a sound record never
    // holds more written bytes than data, so one of the two sizes is
    // damaged, and the data may end later than listed.
    size.Cut = size.Cut || !data.Complete || data.First.InitializedSize > data.First.DataSize;
    return size;
}

NtfsDataSize NtfsDataSize::Bound(quint64 claimed, const std::vector<NtfsRun> &runs, const NtfsVolume &volume)
{
    NtfsDataSize size;
    const quint64 mapped = qMin(NtfsRunList::MappedBytes(runs, volume.ClusterBytes()), volume.Bytes());
    size.Bytes = qMin(claimed, mapped);
    size.Cut = claimed > size.Bytes;
    return size;
}

NtfsDataSize NtfsDataSize::Bound(quint64 claimed, quint64 allocated, quint64 unitClusters,
                                 const std::vector<NtfsRun> &runs, const NtfsVolume &volume)
{
    NtfsDataSize size = Bound(qMin(claimed, allocated), runs, volume);
    const quint64 cb = volume.ClusterBytes();
    if (cb == 0)
        return size;
    quint64 mappedClusters = 0;
    for (const NtfsRun &r : runs)
        mappedClusters = qMax(mappedClusters, r.EndVcn());
    const quint64 unit = qMax<quint64>(1, unitClusters);
    const quint64 allocatedClusters = allocated / cb + (allocated % cb ? 1 : 0);
    const quint64 allowed = (allocatedClusters / unit + (allocatedClusters % unit ? 1 : 0)) * unit;
    size.Cut = claimed > size.Bytes || mappedClusters > allowed;
    return size;
}
