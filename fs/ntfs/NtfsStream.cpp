#include "fs/ntfs/NtfsStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Byte positions of clusters, saturated (a hole may reach past 2^64 bytes).
quint64 ByteOf(quint64 cluster, quint64 clusterBytes)
{
    return NtfsRunList::BytesOf(cluster, clusterBytes);
}

} // namespace

NtfsStream::NtfsStream(const NtfsVolume &volume, const std::vector<NtfsRun> &runs)
    : m_volume(volume), m_runs(runs)
{
}

quint64 NtfsStream::Bytes() const
{
    if (m_runs.empty())
        return 0;
    return ByteOf(m_runs.back().EndVcn(), m_volume.ClusterBytes());
}

NtfsVolume::ReadResult NtfsStream::Read(quint64 pos, void *buffer, quint32 count, bool robust,
                                        const UnreadFn &unread) const
{
    NtfsVolume::ReadResult total;
    auto *out = static_cast<unsigned char *>(buffer);
    if (!out)
        return total;
    // Holes and whatever lies past the runs read as zeros; the volume's
    // read fills the pieces it is given itself (zeros where it fails).
    const quint64 cb = m_volume.ClusterBytes();
    if (cb == 0) {
        std::memset(out, 0, count);
        return total;
    }
    quint32 done = 0;
    while (done < count) {
        quint64 at = 0;
        if (__builtin_add_overflow(pos, quint64(done), &at))
            break; // no attribute reaches this far: zeros
        const quint64 vcn = at / cb;
        auto next = std::upper_bound(m_runs.begin(), m_runs.end(), vcn,
                                     [](quint64 v, const NtfsRun &r) { return v < r.Vcn; });
        const NtfsRun *run = nullptr;
        if (next != m_runs.begin() && vcn < std::prev(next)->EndVcn())
            run = &*std::prev(next);
        quint64 spanEnd; // byte position where this piece ends
        if (run)
            spanEnd = ByteOf(run->EndVcn(), cb);
        else if (next != m_runs.end())
            spanEnd = ByteOf(next->Vcn, cb);
        else
            break; // nothing further: zeros
        if (spanEnd <= at)
            break; // no progress possible (positions past 2^64): zeros
        const quint32 piece = quint32(qMin<quint64>(count - done, spanEnd - at));
        if (run && !run->IsSparse()) {
            quint64 volumeOffset = 0; // past the volume when it does not fit: zeros
            if (__builtin_add_overflow(ByteOf(quint64(run->Lcn), cb), at - run->Vcn * cb, &volumeOffset))
                volumeOffset = std::numeric_limits<quint64>::max();
            NtfsVolume::UnreadFn told;
            if (unread)
                told = [&unread, at, volumeOffset](quint64 offset, quint64 length) {
                    unread(at + (offset - volumeOffset), length);
                };
            const NtfsVolume::ReadResult r = robust ? m_volume.ReadRobust(volumeOffset, out + done, piece, told)
                                                    : m_volume.Read(volumeOffset, out + done, piece);
            total.Failed = total.Failed || r.Failed;
            total.BadSectors += r.BadSectors;
            total.Bytes += r.Bytes;
            total.UnreadBytes += r.UnreadBytes;
            total.Stopped = total.Stopped || r.Stopped;
            total.SourceLost = total.SourceLost || r.SourceLost;
        } else {
            std::memset(out + done, 0, piece);
            total.Bytes += piece;
            total.HoleBytes += piece;
        }
        done += piece;
    }
    if (done < count)
        std::memset(out + done, 0, count - done);
    return total;
}
