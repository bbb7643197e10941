#pragma once

#include "fs/ntfs/NtfsReadContext.h"

#include <memory>

struct tagNTDIR;

// Where the first byte of a found NTFS file lies on the device, so a deleted
// photo can be re-examined for its previews (the scan session's sector
// locator asks it through the NTFS worker's finds).
class NtfsSectorLocator
{
public:
    // The answer for one entry, through the read context of its scan.
    static bool Locate(std::shared_ptr<const NtfsReadContext> context, const tagNTDIR &entry, quint64 *sector);
};
