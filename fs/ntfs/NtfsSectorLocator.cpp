#include "fs/ntfs/NtfsSectorLocator.h"

#include "fs/ntfs/NtfsFileReader.h"

ResultModel::SectorLocator NtfsSectorLocator::For(ContextFn context)
{
    return [context](const tagNTDIR &entry, int fileSystem, quint64 *sector) {
        if (fileSystem != ResultModel::FsNtfs || !context || !sector)
            return false;
        return Locate(context(), entry, sector);
    };
}

bool NtfsSectorLocator::Locate(std::shared_ptr<const NtfsReadContext> context, const tagNTDIR &entry,
                               quint64 *sector)
{
    if (!context || !sector)
        return false;
    return NtfsFileReader(std::move(context)).FirstSector(entry, sector);
}
