#include "fs/ntfs/NtfsStream.h"

#include <algorithm>
#include <cstring>

NtfsStream::NtfsStream(const NtfsVolume &volume, const std::vector<NtfsRun> &runs)
    : m_volume(volume), m_runs(runs)
{
}

quint64 NtfsStream::Bytes() const
{
    if (m_runs.empty())
        return 0;
    return m_runs.back().EndVcn() * m_volume.ClusterBytes();
}

NtfsVolume::ReadResult NtfsStream::Read(quint64 pos, void *buffer, quint32 count, bool robust) const
{
    NtfsVolume::ReadResult total;
    auto *out = static_cast<unsigned char *>(buffer);
    if (!out)
        return total;
    std::memset(out, 0, count);
    const quint64 cb = m_volume.ClusterBytes();
    if (cb == 0)
        return total;
    quint32 done = 0;
    while (done < count) {
        const quint64 at = pos + done;
        const quint64 vcn = at / cb;
        auto next = std::upper_bound(m_runs.begin(), m_runs.end(), vcn,
                                     [](quint64 v, const NtfsRun &r) { return v < r.Vcn; });
        const NtfsRun *run = nullptr;
        if (next != m_runs.begin() && vcn < std::prev(next)->EndVcn())
            run = &*std::prev(next);
        quint64 spanEnd; // byte position where this piece ends
        if (run)
            spanEnd = run->EndVcn() * cb;
        else if (next != m_runs.end())
            spanEnd = next->Vcn * cb;
        else
            break; // nothing further: zeros
        const quint32 piece = quint32(qMin<quint64>(count - done, spanEnd - at));
        if (run && !run->IsSparse()) {
            const quint64 volumeOffset = quint64(run->Lcn) * cb + (at - run->Vcn * cb);
            const NtfsVolume::ReadResult r = robust ? m_volume.ReadRobust(volumeOffset, out + done, piece)
                                                    : m_volume.Read(volumeOffset, out + done, piece);
            total.Failed = total.Failed || r.Failed;
            total.BadSectors += r.BadSectors;
            total.Bytes += r.Bytes;
        } else {
            total.Bytes += piece;
        }
        done += piece;
    }
    return total;
}
