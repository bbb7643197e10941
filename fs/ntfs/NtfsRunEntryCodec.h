#pragma once

#include "fs/ntfs/NtfsRunList.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The stored form of a run table (the MFT's runs in a scan-information
// file): 14-byte RUNENTRY records, little-endian: u32 link (0), u32 length in
// clusters, u32 LCN field as the run list stores it (signed, LcnWidth bytes,
// zero-extended: from cluster 0 on an 'S' entry, else from the run before),
// u8 LcnWidth (0 for a hole), u8 marker 'S' or 'M'. A table opens with 'S'
// and holds one more 'S' for each run list joined to it (the extension
// records of a fragmented MFT); the virtual clusters run on across them.
class NtfsRunEntryCodec
{
public:
    static constexpr int EntryBytes = 14;

    // Runs that follow each other from virtual cluster 0, each shorter than
    // 2^32 clusters and each delta within 4 bytes, as one run list (one 'S');
    // false otherwise.
    static bool Encode(const std::vector<NtfsRun> &runs, QByteArray *out);
    // Whole entries only, the first marked 'S', widths 0 to 4; clusters
    // before the volume's first are refused.
    static bool Decode(const QByteArray &bytes, std::vector<NtfsRun> *runs, QString *error);
};
