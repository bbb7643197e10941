#pragma once

// The scans of the whole-volume fuzz targets: an exFAT or NTFS volume of
// sectors [0, sectors) of device scanned by its reader as the program scans
// one, listing the photos named .jpg. The entry carries no signature, so the
// sweeps by content (fuzzed by raw_scan_fuzz) stay off and a run stays short.

#include "device/VOLUMEINFO.h"
#include "fs/common/FsEntrySink.h"
#include "fs/common/ReaderScanSetup.h"
#include "fs/exfat/CexFAT.h"
#include "fs/ntfs/NTFileSys.h"
#include "fs/ntfs/NtfsEntrySink.h"
#include "formats/USERHEADER.h"

#include <utility>

namespace fuzzvolume {

// The types the walks are asked for: JPEG only.
inline QList<USERHEADER> WantedPhotos()
{
    USERHEADER jpeg;
    jpeg.TypeName = QStringLiteral("JPEG, JPG");
    jpeg.TypeId = 16;
    jpeg.Enabled = 1;
    return {jpeg};
}

// The volume record the NTFS reader takes.
inline VOLUMEINFO VolumeRecord(quint64 sectors, quint32 sectorSize)
{
    VOLUMEINFO volume;
    volume.SectorSize = sectorSize;
    volume.SectorCount = sectors;
    return volume;
}

// read: the volume's bytes; empty: the process's read gate.
inline void ScanExFat(CexFAT &reader, FsEntrySink &sink, quint64 sectors, quint32 sectorSize, const QString &device,
                      VolumeIo::ByteReadFn read = {})
{
    ReaderScanSetup setup;
    setup.Sink = &sink;
    setup.ScanList = WantedPhotos();
    setup.Read = std::move(read);
    reader.SetScanSetup(setup);
    reader.SetVolume(0, sectors, device, sectorSize);
    reader.StartScan();
}

// read: the device's sectors; empty: the process's read gate.
inline void ScanNtfs(NTFileSys &reader, NtfsEntrySink &sink, quint64 sectors, quint32 sectorSize,
                     const QString &device, SectorReadFn read = {})
{
    NtfsScanEnvironment env;
    env.Sink = &sink;
    env.Headers = WantedPhotos();
    reader.SetEnvironment(env);
    const VOLUMEINFO volume = VolumeRecord(sectors, sectorSize);
    reader.SetVolume(0, sectors, &volume, device);
    if (read)
        reader.SetSectorReader(std::move(read));
    reader.StartScan();
}

} // namespace fuzzvolume
