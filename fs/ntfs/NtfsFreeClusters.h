#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

class NtfsEvents;
class NtfsRecordReader;

// One stretch of free clusters.
struct NtfsFreeRange
{
    quint64 First = 0;
    quint64 Count = 0;
    quint64 End() const { return First + Count; }
    bool operator==(const NtfsFreeRange &o) const { return First == o.First && Count == o.Count; }
};

// The free clusters of a volume, from its cluster bitmap ($Bitmap, MFT
// record 6), as sorted ranges: a cluster is tested by binary search.
class NtfsFreeClusters
{
public:
    // Bitmap bytes read per step.
    static constexpr quint32 ChunkBytes = 1u << 20;

    // Adds the bits of bytes (bit 0 of byte 0 is cluster `firstCluster`) up
    // to clusterLimit; a clear bit is a free cluster.
    void AddBitmap(const unsigned char *bytes, size_t size, quint64 firstCluster, quint64 clusterLimit);

    // Reads the bitmap of the volume behind records in chunks (one progress
    // step each); empty when record 6 or its data cannot be read.
    static NtfsFreeClusters Build(NtfsRecordReader &records, NtfsEvents &events);
    // The same without news (for a reader of its own on another thread).
    static NtfsFreeClusters Read(NtfsRecordReader &records);

    // Takes the given clusters out of the free ranges.
    void Claim(std::vector<NtfsFreeRange> taken);
    // The clusters below clusterLimit that are neither free nor in taken,
    // as sorted ranges: those in use that nothing known holds.
    std::vector<NtfsFreeRange> UsedOutside(std::vector<NtfsFreeRange> taken, quint64 clusterLimit) const;
    // Adds the given clusters to the free ranges (the sweep looks at them).
    void Add(const std::vector<NtfsFreeRange> &more);

    bool IsFree(quint64 cluster) const;
    // The first free cluster at or after `cluster`; false when there is none.
    bool NextFree(quint64 cluster, quint64 *out) const;
    const std::vector<NtfsFreeRange> &Ranges() const { return m_ranges; }
    quint64 FreeCount() const;

private:
    static NtfsFreeClusters ReadWith(NtfsRecordReader &records, NtfsEvents *events);

    std::vector<NtfsFreeRange> m_ranges;
};
