#include "fs/ntfs/NtfsFreeClusterProbe.h"

#include "fs/ntfs/NtfsRecordReader.h"

#include <algorithm>
#include <cstring>

namespace {

// Clusters [first, end) into buffer through the robust read (a request
// that fails is read again sector by sector, so what other readers meet of
// it later is known sector by sector). The clusters at its start whose first
// sector (where the signatures lie) is known to fail already, as the volume's
// start behind a boot sector that could not be read, are not asked at all:
// they read as zeros, as the sweep reads them itself.
void ReadClusters(const NtfsVolume &volume, quint64 first, quint64 end, unsigned char *buffer)
{
    const quint32 cb = volume.ClusterBytes();
    const quint32 head = qMin<quint32>(cb, 512);
    quint64 from = first;
    for (; from < end && volume.KnownToFail(from * cb, head); ++from)
        std::memset(buffer + size_t(from - first) * cb, 0, cb);
    if (from < end)
        volume.ReadRobust(from * cb, buffer + size_t(from - first) * cb, quint32((end - from) * cb));
}

} // namespace

bool NtfsFreeClusterProbe::Result::NoneIn(quint64 first, quint64 end, const NtfsFreeClusters &free) const
{
    if (end > CoveredEnd || first > end)
        return false;
    for (auto it = std::lower_bound(Candidates.begin(), Candidates.end(), first);
         it != Candidates.end() && *it < end; ++it)
        if (free.IsFree(*it))
            return false;
    return true;
}

NtfsFreeClusterProbe::NtfsFreeClusterProbe(const NtfsVolume &volume, std::shared_ptr<const NtfsMft> mft,
                                           SignatureIndex index, std::function<bool()> aborted)
    : m_volume(volume), m_mft(std::move(mft)), m_index(std::move(index)), m_aborted(std::move(aborted))
{
}

NtfsFreeClusterProbe::~NtfsFreeClusterProbe()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void NtfsFreeClusterProbe::Start()
{
    if (m_thread.joinable() || !m_mft)
        return;
    m_thread = std::thread([this] {
        const std::function<bool()> stop = [this] { return m_stop.load() || (m_aborted && m_aborted()); };
        try {
            m_result = Look(m_volume, *m_mft, m_index, stop);
        } catch (...) {
            // Out of memory: the sweep looks at every free cluster itself.
            m_result = Result();
        }
    });
}

NtfsFreeClusterProbe::Result NtfsFreeClusterProbe::Take()
{
    if (m_thread.joinable())
        m_thread.join();
    return std::move(m_result);
}

NtfsFreeClusterProbe::Result NtfsFreeClusterProbe::Look(const NtfsVolume &volume, const NtfsMft &mft,
                                                        const SignatureIndex &index,
                                                        const std::function<bool()> &stop)
{
    Result out;
    const quint32 cb = volume.ClusterBytes();
    // A record at a time: the bitmap's record is the only one read.
    NtfsRecordReader records(volume, mft, mft.RecordBytes(), mft.RecordBytes());
    out.Free = NtfsFreeClusters::Read(records).Ranges();
    // The signatures lie in a cluster's first 512 bytes.
    if (cb < 512 || index.IsEmpty())
        return out;
    const std::vector<NtfsFreeRange> &ranges = out.Free;
    const quint64 perRead = qMax<quint64>(1, ReadBytes / cb);
    // Sized once for the longest read: growing it would zero it again and again.
    std::vector<unsigned char> buffer(size_t(perRead * cb), 0);
    std::vector<int> matches;
    // Clusters the device knows to be zeros (the holes of a sparse image)
    // need no read when a zero cluster matches nothing.
    index.Match(buffer.data(), &matches);
    const bool skipZeros = matches.empty();
    quint64 dataStart = 0;
    quint64 dataEnd = 0;
    bool haveStretch = false;
    quint64 pos = 0; // the next cluster to look at
    size_t i = 0;
    while (i < ranges.size()) {
        if (stop && stop())
            return out;
        const quint64 first = qMax(pos, ranges[i].First);
        if (first >= ranges[i].End()) {
            ++i;
            continue;
        }
        // One read from first: this stretch and the next ones close behind it.
        quint64 limit = first + perRead;
        // The stretch found last still holds first: no need to ask again.
        const bool inStretch = haveStretch && first * cb >= dataStart && first * cb < dataEnd;
        if (!inStretch)
            haveStretch = skipZeros && volume.FindData(first * cb, &dataStart, &dataEnd);
        if (haveStretch) {
            // The clusters wholly before the data are zeros: looked at.
            const quint64 zerosEnd = dataStart / cb;
            if (zerosEnd > first) {
                pos = zerosEnd;
                out.CoveredEnd = zerosEnd;
                continue;
            }
            // Read up to the end of the data (its last cluster whole).
            limit = qMin(limit, qMax(first + 1, dataEnd / cb + (dataEnd % cb != 0)));
        }
        quint64 end = qMin(ranges[i].End(), limit);
        size_t last = i;
        while (end == ranges[last].End() && last + 1 < ranges.size()
               && ranges[last + 1].First - end <= MaxGapClusters && ranges[last + 1].First < limit) {
            ++last;
            end = qMin(ranges[last].End(), limit);
        }
        ReadClusters(volume, first, end, buffer.data());
        for (size_t k = i; k <= last; ++k) {
            const quint64 to = qMin(ranges[k].End(), end);
            for (quint64 c = qMax(first, ranges[k].First); c < to; ++c) {
                index.Match(buffer.data() + size_t(c - first) * cb, &matches);
                if (matches.empty())
                    continue;
                if (out.Candidates.size() >= MaxCandidates) {
                    out.CoveredEnd = c;
                    return out;
                }
                out.Candidates.push_back(c);
                out.CoveredEnd = c + 1;
            }
        }
        out.CoveredEnd = end;
        pos = end;
        i = last;
    }
    out.CoveredEnd = ~quint64(0);
    return out;
}
