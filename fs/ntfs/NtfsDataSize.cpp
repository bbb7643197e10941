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

NtfsDataSize NtfsDataSize::Bound(quint64 claimed, const std::vector<NtfsRun> &runs, const NtfsVolume &volume,
                                 quint64 unitClusters)
{
    NtfsDataSize size;
    const quint64 mapped = qMin(NtfsRunList::MappedBytes(runs, volume.ClusterBytes()), volume.Bytes());
    size.Bytes = qMin(claimed, qMin(mapped, HeldBytes(runs, volume, unitClusters)));
    size.Cut = claimed > size.Bytes;
    return size;
}

quint64 NtfsDataSize::HeldBytes(const std::vector<NtfsRun> &runs, const NtfsVolume &volume, quint64 unitClusters)
{
    const quint64 cb = volume.ClusterBytes();
    const quint64 end = volume.Bytes();
    if (cb == 0)
        return 0;
    for (const NtfsRun &r : runs) {
        if (r.IsSparse())
            continue;
        // The run's bytes on the volume; the first of them past its end.
        const quint64 start = NtfsRunList::BytesOf(quint64(r.Lcn), cb);
        const quint64 length = NtfsRunList::BytesOf(r.Length, cb);
        if (start <= end && length <= end - start)
            continue;
        const quint64 inside = start < end ? end - start : 0;
        const quint64 at = NtfsRunList::BytesOf(r.Vcn, cb);
        if (at > ~quint64(0) - inside)
            return ~quint64(0);
        if (unitClusters <= 1)
            return at + inside;
        // Compressed data: the units before the one the end cuts.
        const quint64 unitBytes = NtfsRunList::BytesOf(unitClusters, cb);
        return (at + inside) / unitBytes * unitBytes;
    }
    return ~quint64(0);
}

NtfsDataSize NtfsDataSize::Bound(quint64 claimed, quint64 allocated, quint64 unitClusters,
                                 const std::vector<NtfsRun> &runs, const NtfsVolume &volume)
{
    NtfsDataSize size = Bound(qMin(claimed, allocated), runs, volume, unitClusters);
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
