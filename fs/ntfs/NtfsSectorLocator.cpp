/*
 * Finds the device sector of a file's first byte, refusing a null context or output pointer with
 * false.
 */
#include "fs/ntfs/NtfsSectorLocator.h"

#include "fs/ntfs/NtfsFileReader.h"

bool NtfsSectorLocator::Locate(std::shared_ptr<const NtfsReadContext> context, const tagNTDIR &entry,
                               quint64 *sector)
{
    if (!context || !sector)
        return false;
    return NtfsFileReader(std::move(context)).FirstSector(entry, sector);
}
