#include "app/HfsBlockSize.h"

#include "fs/hfs/QThreadScanVolume.h"

quint32 ReadHfsSectorsPerBlock(const VOLUMEINFO &volume)
{
    // The scan's own reading of the volume header (or master directory
    // block), in 512-byte sectors; the record counts its own sector size.
    const quint32 sectorSize = (volume.SectorSize >= 512 && volume.SectorSize % 512 == 0) ? volume.SectorSize : 512;
    const quint64 blockBytes = quint64(QThreadScanVolume::GetSectorsPerBlock(volume)) * 512;
    return quint32(qMax<quint64>(1, blockBytes / sectorSize));
}
