#include "fs/ntfs/NtfsMft.h"

#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsStream.h"

#include <QByteArray>

namespace {

// The runs of the unnamed $DATA pieces of one MFT record (of $MFT). Runs
// past the end of a copy shorter than its file system are kept: the records
// they hold read as unread, those of the runs before still read.
bool AppendDataRuns(const NtfsRecord &record, const NtfsVolume &volume, std::vector<std::vector<NtfsRun>> *extents)
{
    bool any = false;
    for (const NtfsAttribute &a : record.Attributes()) {
        if (a.Type != NtfsAttr::Data || !a.Name.isEmpty() || !a.NonResident)
            continue;
        const NtfsRunList::Decoded d = NtfsRunList::Decode(record.Data() + a.RunListOffset,
                                                           a.RunListEnd - a.RunListOffset, a.LowestVcn,
                                                           volume.FileSystemClusters());
        if (!d.Ok || d.Runs.empty())
            return false;
        extents->push_back(d.Runs);
        any = true;
    }
    return any;
}

} // namespace

NtfsMft::NtfsMft(std::vector<NtfsRun> runs, quint32 recordBytes, quint32 clusterBytes, quint64 bytesLimit)
    : m_runs(std::move(runs)), m_recordBytes(recordBytes)
{
    if (m_recordBytes == 0 || clusterBytes == 0)
        return;
    const quint64 clusters = NtfsRunList::TotalClusters(m_runs);
    const quint64 bytes = qMin<quint64>(clusters, bytesLimit / clusterBytes) * clusterBytes;
    m_recordCount = qMin<quint64>(bytes / m_recordBytes, MaxRecords);
}

quint64 NtfsMft::MftBytesLimit(const NtfsVolume &volume)
{
    // The boot sector's count is on-disk data: past the copy's end it is
    // believed up to twice the copy, so that a bad count cannot make record
    // maps of any size out of a small copy.
    const quint64 stated = NtfsRunList::BytesOf(volume.FileSystemClusters(), volume.ClusterBytes());
    const quint64 copy = volume.Bytes();
    return qMin(stated, copy > ~quint64(0) / 2 ? ~quint64(0) : copy * 2);
}

std::optional<NtfsMft> NtfsMft::Load(const NtfsVolume &volume)
{
    if (!volume.HasGeometry())
        return std::nullopt;
    if (auto mft = LoadFrom(volume, volume.Geometry().MftCluster))
        return mft;
    return LoadFrom(volume, volume.Geometry().MftMirrorCluster);
}

std::optional<NtfsMft> NtfsMft::LoadFrom(const NtfsVolume &volume, quint64 cluster)
{
    const quint32 cb = volume.ClusterBytes();
    const quint32 rb = volume.RecordBytes();
    if (cluster == 0 || cluster >= volume.ClusterCount())
        return std::nullopt;
    QByteArray raw(qsizetype(rb), Qt::Uninitialized);
    // Sector by sector where the whole fails: a bad sector beside the record
    // (in the same cached page) leaves it whole; one of its own fails its
    // update sequence check.
    volume.ReadRobust(cluster * cb, raw.data(), rb);
    const NtfsRecord base(reinterpret_cast<const unsigned char *>(raw.constData()), rb);
    std::vector<std::vector<NtfsRun>> extents;
    if (!base.IsValid() || !AppendDataRuns(base, volume, &extents))
        return std::nullopt;
    NtfsMft mft(NtfsRunList::Merge(extents), rb, cb, MftBytesLimit(volume));
    // The extension records are found through the runs known so far.
    const auto entries = NtfsAttributeList::Read(base, volume);
    for (quint64 n : NtfsAttributeList::RecordsOf(entries, NtfsAttr::Data, QString())) {
        if (n == 0)
            continue;
        const NtfsRecord ext = mft.Read(volume, n);
        if (!ext.IsValid() || ext.BaseRecord() != 0 || !AppendDataRuns(ext, volume, &extents))
            break;
        mft = NtfsMft(NtfsRunList::Merge(extents), rb, cb, MftBytesLimit(volume));
    }
    const std::vector<NtfsRun> &runs = mft.Runs();
    // The MFT's first cluster must be where the boot sector says the MFT is
    // (also when this is the mirror's copy of record 0).
    if (runs.empty() || runs.front().Vcn != 0 || runs.front().Lcn != qint64(volume.Geometry().MftCluster))
        return std::nullopt;
    return mft;
}

NtfsRecord NtfsMft::Read(const NtfsVolume &volume, quint64 n) const
{
    if (n >= m_recordCount)
        return NtfsRecord();
    QByteArray raw(qsizetype(m_recordBytes), Qt::Uninitialized);
    NtfsStream(volume, m_runs).Read(n * m_recordBytes, raw.data(), m_recordBytes, true);
    return NtfsRecord(reinterpret_cast<const unsigned char *>(raw.constData()), m_recordBytes);
}

void NtfsMft::ReadRaw(const NtfsVolume &volume, quint64 first, quint64 count, std::vector<unsigned char> *out,
                      const UnreadRecordFn &unread) const
{
    // The stream read writes every byte (zeros where nothing is read): a
    // buffer used again is not cleared first.
    out->resize(size_t(RecordsFrom(first, count) * m_recordBytes));
    ReadRecords(volume, first, count, out->data(), unread);
}

quint64 NtfsMft::RecordsFrom(quint64 first, quint64 count) const
{
    return first >= m_recordCount ? 0 : qMin<quint64>(count, m_recordCount - first);
}

quint64 NtfsMft::ReadRecords(const NtfsVolume &volume, quint64 first, quint64 count, unsigned char *out,
                             const UnreadRecordFn &unread) const
{
    count = RecordsFrom(first, count);
    if (!count)
        return 0;
    NtfsStream::UnreadFn told;
    if (unread) {
        const quint64 rb = m_recordBytes;
        told = [&unread, rb](quint64 pos, quint64 length) {
            for (quint64 n = pos / rb; length != 0 && n <= (pos + length - 1) / rb; ++n)
                unread(n);
        };
    }
    NtfsStream(volume, m_runs).Read(first * m_recordBytes, out, quint32(count * m_recordBytes), true, told);
    return count;
}
