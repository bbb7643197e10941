#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// One run of a non-resident attribute: Length clusters from virtual cluster
// Vcn of the attribute, at volume cluster Lcn, or a hole (Lcn < 0) that
// reads as zeros.
struct NtfsRun
{
    quint64 Vcn = 0;
    quint64 Length = 0;
    qint64 Lcn = -1;

    bool IsSparse() const { return Lcn < 0; }
    quint64 EndVcn() const { return Vcn + Length; }
    bool operator==(const NtfsRun &o) const { return Vcn == o.Vcn && Length == o.Length && Lcn == o.Lcn; }
};

// Decodes NTFS run lists (mapping pairs) and answers questions about decoded
// ones. All arithmetic is 64-bit and checked: no total wraps and no position
// goes below zero.
class NtfsRunList
{
public:
    // Fields of at most 8 bytes each (a length of 1 to 8, an LCN of 0 to 8).
    static constexpr int MaxFieldBytes = 8;
    // No attribute reaches beyond this virtual cluster (2^48 clusters is far
    // past any file; a hole may be larger than its volume, data never).
    static constexpr quint64 MaxVcn = quint64(1) << 48;

    struct Decoded
    {
        std::vector<NtfsRun> Runs;
        quint64 Clusters = 0; // sum of the lengths of Runs
        bool Ok = false;      // ended at a zero header inside the bytes
    };

    // Decodes the run list in [bytes, bytes + size), the first run at
    // startVcn. It ends at a zero header; a header whose fields do not fit
    // the bytes, a length of 0, a virtual cluster past MaxVcn, a position
    // below 0, or a run with clusters past volumeClusters stops it with Ok
    // false (the runs before stay in Runs).
    static Decoded Decode(const unsigned char *bytes, size_t size, quint64 startVcn, quint64 volumeClusters);

    // Bytes of `clusters` clusters, saturated: a run list may reach 2^48
    // clusters of up to 2 MiB, past any 64-bit position, and a product that
    // does not fit stands for "beyond every position".
    static quint64 BytesOf(quint64 clusters, quint64 clusterBytes);
    // Bytes from the attribute's start to the end of its last run, holes
    // included: as far as its run list maps it (saturated).
    static quint64 MappedBytes(const std::vector<NtfsRun> &runs, quint64 clusterBytes);

    // Sum of the run lengths (holes included).
    static quint64 TotalClusters(const std::vector<NtfsRun> &runs);
    // Index of the run that holds vcn in runs sorted by Vcn; -1 when none does.
    static int FindRun(const std::vector<NtfsRun> &runs, quint64 vcn);
    // Joins extents (each sorted) into one list sorted by Vcn; overlapping
    // runs of a later extent are dropped.
    static std::vector<NtfsRun> Merge(std::vector<std::vector<NtfsRun>> extents);
};
