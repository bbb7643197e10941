#pragma once

#include "fs/ntfs/NtfsFirstSectorHint.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsVolume.h"

#include <memory>

// What reading a found file back needs of a finished scan: the volume and
// its MFT, or raw mode (the volume was swept without its MFT; locations are
// absolute sectors). Immutable; shared by the saving and preview threads.
struct NtfsReadContext
{
    NtfsVolume Volume;
    std::shared_ptr<const NtfsMft> Mft; // null in raw mode
    bool RawMode = false;
    // The first sector of the file the scan is filing (see NtfsFirstSectorHint).
    std::shared_ptr<NtfsFirstSectorHint> FirstSectors;
};
