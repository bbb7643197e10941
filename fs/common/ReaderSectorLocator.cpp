/*
 * Picks the reader by the entry's file system each time the returned function is called, not when
 * it is made.
 */
#include "fs/common/ReaderSectorLocator.h"

#include "fs/common/FsVolumeReader.h"

ResultModel::SectorLocator MakeReaderSectorLocator(const std::shared_ptr<FsVolumeReader> &fat,
                                                   const std::shared_ptr<FsVolumeReader> &exFat,
                                                   ResultModel::SectorLocator next)
{
    std::weak_ptr<FsVolumeReader> fatReader = fat, exFatReader = exFat;
    return [fatReader, exFatReader, next](const tagNTDIR &entry, int fileSystem, quint64 *sector) {
        std::shared_ptr<FsVolumeReader> reader;
        if (fileSystem == ResultModel::FsFat)
            reader = fatReader.lock();
        else if (fileSystem == ResultModel::FsExFat)
            reader = exFatReader.lock();
        else
            return next ? next(entry, fileSystem, sector) : false;
        // The locked pointer keeps the reader alive during the call; a FAT or exFAT entry whose
        // reader is gone yields false and is not passed to next.
        return reader && reader->FirstDeviceSector(entry, sector);
    };
}
