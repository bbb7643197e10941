#pragma once

#include "fs/ntfs/NtfsFreeClusters.h"

#include <functional>
#include <vector>

class NtfsRecordReader;

// The clusters that the records of the MFT which can be read hold: the runs
// of every non-resident attribute of every record in use (base or extension,
// a file of any name, a folder, the volume's own files). What the bitmap
// marks in use beyond them belongs to records that cannot be read, so to
// files nothing lists: where a folder was not read whole, the sweep looks
// there. One read of the MFT, in stretches, in record order.
class NtfsHeldClusters
{
public:
    // Records read at once at most.
    static constexpr quint64 StretchRecords = 256;

    // The runs as ranges (holes left out, unsorted); false when a stop
    // request ended the read before the MFT's end.
    static bool Collect(NtfsRecordReader &records, const std::function<bool()> &aborted,
                        std::vector<NtfsFreeRange> *held);
};
