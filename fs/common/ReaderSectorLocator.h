#pragma once

#include "results/model/ResultModel.h"

#include <memory>

class FsVolumeReader;

// How the result model finds the first sector of a FAT or exFAT entry (to
// look at a deleted photo again): through the reader that made the scan.
// Entries of another file system go to next (none: not found). The readers
// are held weakly: a reader that is gone locates nothing.
ResultModel::SectorLocator MakeReaderSectorLocator(const std::shared_ptr<FsVolumeReader> &fat,
                                                   const std::shared_ptr<FsVolumeReader> &exFat,
                                                   ResultModel::SectorLocator next = {});
