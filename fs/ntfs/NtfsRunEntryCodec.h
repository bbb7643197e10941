#pragma once

#include "fs/ntfs/NtfsRunList.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The stored form of a run table (the MFT's runs in a scan-information
// file): 14-byte RUNENTRY records, little-endian: u32 link (0), u32 length in
// clusters, u32 LCN field as the run list stores it (the first entry's is
// absolute, later ones are signed deltas of LcnWidth bytes, zero-extended),
// u8 LcnWidth (0 for a hole), u8 marker 'S' (the first entry) or 'M'.
class NtfsRunEntryCodec
{
public:
    static constexpr int EntryBytes = 14;

    // Runs that follow each other from virtual cluster 0, each shorter than
    // 2^32 clusters and each delta within 4 bytes; false otherwise.
    static bool Encode(const std::vector<NtfsRun> &runs, QByteArray *out);
    // Whole entries only, the first marked 'S', widths 0 to 4; clusters
    // before the volume's first are refused.
    static bool Decode(const QByteArray &bytes, std::vector<NtfsRun> *runs, QString *error);
};
