#pragma once

#include "device/VOLUMEINFO.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

class FoundFileSource;

// Where the finds of the scan shown are read from for previews: the device
// or image, the bytes one sector number counts, and for finds of a FAT,
// exFAT or NTFS volume the reader of that scan. A plain value; copies share
// the reader.
struct PreviewSource
{
    QString DevicePath;
    quint32 SectorBytes = 512;          // 2048 data bytes on optical media
    bool RemovableMedia = false;        // a card or an image of one: split camera movies are rebuilt
    FsClassCode FileSystem = FsClassCode::HfsPlusOrNone;
    // The reader of a FAT, exFAT or NTFS scan; null: finds are sector runs.
    std::shared_ptr<const FoundFileSource> Files;
    // Raised to end a copy early (the scan's stop request); may be null.
    const std::atomic<bool> *Stop = nullptr;

    bool IsValid() const { return !DevicePath.isEmpty(); }
    // True when the finds are read through a file-system reader.
    bool ReadsThroughReader() const { return Files != nullptr; }

    // The source of a scan of volume; optical: the volume is optical media
    // (sector numbers count 2048 data bytes).
    static PreviewSource FromVolume(const VOLUMEINFO &volume, bool optical,
                                    std::shared_ptr<const FoundFileSource> files,
                                    const std::atomic<bool> *stop);
};
